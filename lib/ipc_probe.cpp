// Test peer of the loopback IPC: sends one request to 127.0.0.1 at the
// port given. The tests run it under other user ids. Modes:
//   (none)   waits for the reply: exit 0 when a reply with "answer" came
//            back, 2 when the connect failed, 3 when no reply was read;
//   notify   a notification (no reply wanted) through the sender: exit 0
//            once it is sent, 2 / 3 as above;
//   drop     writes the request and closes at once, as a peer that does
//            not wait would: exit 0 once written.
#include <cstdlib>
#include <string>

#include "lib/ipc.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 64;
  const std::string mode = argc == 3 ? argv[2] : "";
  IPCSender sender;
  sender.setTimeout(10);
  if (sender.connect(std::atoi(argv[1])) != 0) return 2;
  PObject request;
  request["action"] = mode.empty() ? "probe" : mode.c_str();
  PObject reply;
  if (mode == "drop") {
    if (sender.send(request) != 0) return 3;
    sender.close();
    return 0;
  }
  if (sender.send(request, mode.empty(), reply) != 0) return 3;
  if (mode == "notify") return 0;
  return reply.hasMember("answer") ? 0 : 3;
}
