// The stream's operations on a Channel, kept apart from the codec so that
// users of the codec alone (memory, fuzzing) do not pull in the channel.
#include "lib/protocol/stream-channel.h"

#include "lib/protocol/stream.h"

int PStream::Send(Channel& channel, const PObject& value) {
  ChannelStreamIO io(&channel);
  return Send(io, value);
}

int PStream::SendUnflushed(Channel& channel, const PObject& value) {
  ChannelStreamIO io(&channel);
  return SendUnflushed(io, value);
}

int PStream::Recv(Channel& channel, PObject& value) {
  ChannelStreamIO io(&channel);
  return Recv(io, value);
}

int PStream::Discard(Channel& channel, PObject& value) {
  ChannelStreamIO io(&channel);
  return Discard(io, value);
}

