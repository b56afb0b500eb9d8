#pragma once
// Asks a window's program, through the X server, whether its event loop answers: the
// window manager's ping (_NET_WM_PING), which Qt answers on its UI thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace logflood {

class WindowPinger {
 public:
  // Display ":N"; Window the program's top-level window.
  WindowPinger(const std::string& Display, std::uint32_t Window);
  ~WindowPinger();
  bool Ok() const { return connection_ != nullptr; }
  // One ping; its round trip in milliseconds, or a negative value when no answer came
  // within Limit milliseconds.
  double Ping(int Limit);
  // Pings every Every milliseconds on a thread of its own until Stop; the longest round trip.
  void Start(int Every);
  double Stop();
  int Pings() const { return pings_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0, window_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0;
  std::uint32_t stamp_ = 1;
  std::thread thread_;  // "pinger": pings and waits for the answers, nothing else
  std::atomic<bool> running_{false};
  std::atomic<double> longest_{0};
  std::atomic<int> pings_{0};
};

}  // namespace logflood
