// ChannelStreamIO: the value stream's byte interface over a Channel. Every
// call goes straight to the channel, so codes, digest and file-transfer
// paths are the channel's own. Borrows the channel, which must outlive it;
// one thread at a time.
#pragma once

#include "lib/channel/channel.h"
#include "lib/protocol/stream-io.h"

class ChannelStreamIO : public PStreamIO {
 public:
  explicit ChannelStreamIO(Channel* channel) : channel_(channel) {}

  int Read(void* buffer, size_t length) override { return channel_->Read(buffer, length); }
  int Write(const void* buffer, size_t length) override { return channel_->Write(buffer, length); }
  int FlushWrite(int want) override { return channel_->FlushWrite(want); }
  const char* Peek(size_t* available) override { return channel_->PeekRead(available); }
  void Consume(size_t n) override { channel_->ConsumeRead(n); }
  bool EnableHash(bool enable, const ustring& algorithm) override {
    return channel_->EnableHash(enable, algorithm);
  }
  ustring GetHash() override { return channel_->GetHash(); }
  int Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    return channel_->Sendfile(file, offset, length, reporter);
  }
  int Recvfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
               uint64_t* received) override {
    return channel_->Recvfile(file, offset, length, reporter, received);
  }
  int RecvfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    return channel_->RecvfileFallback(file, offset, length, reporter);
  }
  int RecvfileInto(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                   uint64_t* received, cat::RecvSink& sink) override {
    return channel_->RecvfileInto(file, offset, length, reporter, received, sink);
  }

 private:
  Channel* channel_;  // not owned
};
