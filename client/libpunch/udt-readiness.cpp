// A UDT socket's readiness as an event counter.
#include "client/libpunch/udt-readiness.h"

#include <udt/udt.h>

#include <set>
#include <system_error>

#include "libquilcat/lib/lock/lock-guard.h"

namespace LibPunch {

int UdtReadiness::Start(int udt_socket) {
  Stop();
  if (counter_.Open() != 0) return UDT_READINESS_ERR_FAILED;
  eid_ = UDT::epoll_create();
  if (eid_ < 0) {
    counter_.Close();
    return UDT_READINESS_ERR_FAILED;
  }
  udt_ = udt_socket;
  {
    cat::LockGuard lock(mu_);
    wanted_ = 0;
    stopping_ = false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    UDT::epoll_release(eid_);
    eid_ = -1;
    counter_.Close();
    return UDT_READINESS_ERR_FAILED;
  }
  return 0;
}

void UdtReadiness::Stop() {
  if (thread_.joinable()) {
    {
      cat::LockGuard lock(mu_);
      stopping_ = true;
      (void)mu_.Broadcast();
    }
    thread_.join();
  }
  if (eid_ >= 0) UDT::epoll_release(eid_);
  eid_ = -1;
  udt_ = -1;
  counter_.Close();
}

void UdtReadiness::Ask(bool read, bool write) {
  const int wanted = (read || write) ? UDT_EPOLL_ERR | (read ? UDT_EPOLL_IN : 0) | (write ? UDT_EPOLL_OUT : 0) : 0;
  cat::LockGuard lock(mu_);
  if (wanted == wanted_) return;
  wanted_ = wanted;
  (void)mu_.Signal();
}

void UdtReadiness::Take() { (void)counter_.Lower(); }

void UdtReadiness::Run() {
  int watched = 0;  // what the epoll set watches the socket for
  for (;;) {
    int wanted = 0;
    {
      cat::LockGuard lock(mu_);
      while (!stopping_ && wanted_ == 0) (void)mu_.Wait();
      if (stopping_) break;
      wanted = wanted_;
    }
    if (wanted != watched) {
      if (watched != 0) UDT::epoll_remove_usock(eid_, udt_);
      UDT::epoll_add_usock(eid_, udt_, &wanted);
      watched = wanted;
    }
    std::set<UDTSOCKET> readable, writable;
    const int n = UDT::epoll_wait(eid_, &readable, &writable, kPollMs, nullptr, nullptr);
    bool ready = n > 0 || (n < 0 && UDT::getlasterror_code() != CUDTException::ETIMEOUT);
    if (!ready) {
      // A flag UDT may have lost: the socket's own account decides.
      const UDTSTATUS state = UDT::getsockstate(udt_);
      int32_t waiting = 0;
      int size = sizeof waiting;
      ready = state != CONNECTED || (wanted & UDT_EPOLL_OUT) != 0 ||
              ((wanted & UDT_EPOLL_IN) != 0 && UDT::getsockopt(udt_, 0, UDT_RCVDATA, &waiting, &size) == 0 &&
               waiting > 0);
    }
    if (!ready) continue;
    cat::LockGuard lock(mu_);
    // An Ask that changed its mind meanwhile is answered by the next wait.
    if (wanted_ == wanted) {
      wanted_ = 0;
      (void)counter_.Raise();
    }
  }
  if (watched != 0) UDT::epoll_remove_usock(eid_, udt_);
}

}  // namespace LibPunch
