// Benchmark helper: when a program's windows are first mapped on an X
// display, seen from a client of the display's own. Armed before the
// program starts, it selects the root's substructure events, so it learns
// of every top-level window as it is made, and then each window's own
// structure events, so a window that another client reparents (a tray icon
// taken into the notification area) is seen when it maps there too. A map
// counts for the program whose pid the window's _NET_WM_PID names.
//
// One object per display connection; used by the thread that made it.
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace larkspan::bench {

// One window's first map.
struct MappedWindow {
  double after_ms = 0;    // from Arm() to the map, as the watcher saw it
  uint32_t window = 0;
  int width = 0;
  int height = 0;
  bool top_level = false;  // a child of the root window when it mapped
};

class FirstMapWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects to `display` (":N"); ok() says whether that worked.
  explicit FirstMapWatch(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(connection_.get()) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(connection_.get(), xcb_change_window_attributes_checked(connection_.get(), root_,
                                                                                  XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
      std::free(error);
      return;
    }
    pid_atom_ = InternAtom("_NET_WM_PID");
    ok_ = pid_atom_ != 0;
  }

  bool ok() const { return ok_; }

  // Forgets earlier windows and starts the clock: call right before the
  // program starts.
  void Arm() {
    Drain([](const MappedWindow&) { return false; }, 0, 0);
    mapped_.clear();
    started_ = Clock::now();
  }

  // Waits at most `ceiling_ms` for a map of a window of `pid` that `wanted`
  // accepts; true with it in `*found`.
  bool WaitFor(uint32_t pid, const std::function<bool(const MappedWindow&)>& wanted, int ceiling_ms,
               MappedWindow* found) {
    for (const MappedWindow& w : mapped_) {
      if (w.window != 0 && wanted(w)) {
        *found = w;
        return true;
      }
    }
    bool hit = false;
    Drain(
        [&](const MappedWindow& w) {
          if (!wanted(w)) return false;
          *found = w;
          hit = true;
          return true;
        },
        pid, ceiling_ms);
    return hit;
  }

 private:
  xcb_atom_t InternAtom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_.get(), xcb_intern_atom(connection_.get(), 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) return 0;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

  uint32_t PidOf(uint32_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, window, pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (reply == nullptr) return 0;
    uint32_t pid = 0;
    if (xcb_get_property_value_length(reply) == 4) std::memcpy(&pid, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pid;
  }

  // Records the map of `window` at `when` when it is `pid`'s; true when
  // `take` accepts it.
  bool Record(uint32_t window, Clock::time_point when, uint32_t pid,
              const std::function<bool(const MappedWindow&)>& take) {
    if (pid == 0 || PidOf(window) != pid) return false;
    MappedWindow w;
    w.after_ms = std::chrono::duration<double, std::milli>(when - started_).count();
    w.window = window;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_.get(), xcb_get_geometry(connection_.get(), window), nullptr);
    if (geometry != nullptr) {
      w.width = geometry->width;
      w.height = geometry->height;
      std::free(geometry);
    }
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_.get(), xcb_query_tree(connection_.get(), window), nullptr);
    if (tree != nullptr) {
      w.top_level = tree->parent == root_;
      std::free(tree);
    }
    mapped_.push_back(w);
    return take(w);
  }

  // Reads events until `take` accepts a map of `pid`'s or `ceiling_ms`
  // passes; with a ceiling of 0 only what is already there.
  void Drain(const std::function<bool(const MappedWindow&)>& take, uint32_t pid, int ceiling_ms) {
    xcb_connection_t* c = connection_.get();
    const auto deadline = Clock::now() + std::chrono::milliseconds(ceiling_ms);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const auto when = Clock::now();
        const uint8_t type = event->response_type & 0x7f;
        bool done = false;
        if (type == XCB_CREATE_NOTIFY) {
          const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
          const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &mask);
          // Mapped before the mask took effect: seen now, a little late.
          xcb_get_window_attributes_reply_t* attributes =
              xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, created->window), nullptr);
          if (attributes != nullptr) {
            if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) done = Record(created->window, when, pid, take);
            std::free(attributes);
          }
        } else if (type == XCB_MAP_NOTIFY) {
          const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
          // The root's substructure and the window's own structure both
          // report a top-level's map; the first counts.
          bool seen = false;
          for (const MappedWindow& w : mapped_) seen = seen || w.window == mapped->window;
          if (!seen) done = Record(mapped->window, when, pid, take);
        }
        std::free(event);
        if (done) return;
      }
      if (xcb_connection_has_error(c) != 0) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return;
      pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
      (void)poll(&ready, 1, static_cast<int>(left));
    }
  }

  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t pid_atom_ = 0;
  bool ok_ = false;
  Clock::time_point started_ = Clock::now();
  std::vector<MappedWindow> mapped_;  // this start's maps, in order
};

}  // namespace larkspan::bench
