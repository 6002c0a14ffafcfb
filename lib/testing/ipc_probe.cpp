// Test peer of the loopback IPC: sends one request to 127.0.0.1 at the
// port given and waits for the reply. Exit 0 when a reply with "answer"
// came back, 2 when the connect failed, 3 when no reply was read. The tests
// run it under other user ids.
#include <cstdlib>

#include "lib/ipc.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  IPCSender sender;
  sender.setTimeout(10);
  if (sender.connect(std::atoi(argv[1])) != 0) return 2;
  PObject request;
  request["action"] = "probe";
  PObject reply;
  if (sender.send(request, true, reply) != 0) return 3;
  return reply.hasMember("answer") ? 0 : 3;
}
