// `LibPunch::UdtReadiness` makes a UDT socket's readiness visible to a wait
// on system descriptors, so that one loop can sleep on its local TCP
// connections and its UDT connection together and wake as soon as either
// side can move bytes.
//
// UDT's own epoll wait looks at system sockets only between its waits for
// UDT events, about every 10 ms: a relay loop that waited there noticed a
// local connection's bytes up to 10 ms late. Here a thread of its own waits
// on UDT's epoll for the one UDT socket, and raises an event counter
// (lib/platform/event-counter.h) that the loop watches beside its TCP
// sockets in a kernel readiness set (lib/platform/poll.h).
//
// One report per Ask: the thread waits for what was asked (reading,
// writing; errors always), raises the counter once and waits for the next
// Ask, so a socket that stays ready wakes the loop once per pass, never in
// a spin. UDT 4.11 can lose a readiness flag for good (a recv that empties
// the buffer clears "readable" just after an acknowledgement made new data
// readable): every kPollMs the thread also asks the socket itself whether
// data waits, whether it is broken, and reports a wanted write anyway (the
// loop's send then says whether there is room).
//
// Threading: Start, Ask, Take and Stop from the loop's thread; the
// watching thread touches only the UDT socket's epoll set, the counter and
// the members under mu_.
#pragma once

#include <thread>

#include "lib/platform/event-counter.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

namespace LibPunch {

// The readiness watch's code space: the failure of Start. 0 is success.
enum UdtReadinessError : int {
  UDT_READINESS_ERR_FAILED = -1,  // the counter, the UDT epoll set or the thread could not be made
};

class UdtReadiness {
 public:
  // How often the watching thread looks at the socket itself.
  static constexpr int kPollMs = 10;

  UdtReadiness() = default;
  ~UdtReadiness() { Stop(); }
  UdtReadiness(const UdtReadiness&) = delete;
  UdtReadiness& operator=(const UdtReadiness&) = delete;

  // Starts watching `udt_socket`, which must stay open until Stop. 0, or
  // UDT_READINESS_ERR_FAILED (nothing started).
  [[nodiscard]] int Start(int udt_socket);
  // Ends the watching thread (within kPollMs) and releases what Start made.
  // Idempotent.
  void Stop();
  // The descriptor to watch for reading: readable while a report waits.
  int fd() const { return counter_.fd(); }
  // Asks for one report once the socket can be read (`read`) or written
  // (`write`), or has failed. Replaces what was asked before; asking for
  // neither withdraws the request.
  void Ask(bool read, bool write);
  // Takes a waiting report, if any.
  void Take();

 private:
  void Run();

  platform::EventCounter counter_;
  int udt_ = -1;     // the socket watched; fixed between Start and Stop
  int eid_ = -1;     // the watching thread's UDT epoll set
  std::thread thread_;

  cat::ThreadConditionalMutex mu_;  // its condition: a new Ask, or the stop
  int wanted_ = 0;                  // guarded by mu_: UDT epoll events asked for; 0: no report wanted
  bool stopping_ = false;           // guarded by mu_
};

}  // namespace LibPunch
