/*
 * WindowPinger opens its own X connection, looks up the WM_PROTOCOLS and _NET_WM_PING atoms, and
 * sends a ping client message to the target window, then polls its event queue until a client
 * message with the same stamp comes back. Start calls Ping in a loop on its own thread, keeping
 * the longest round trip and the count in atomics that Stop and Pings read. Start resets both
 * figures, and Stop clears the flag and joins before returning the longest.
 */
#include "Ping.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace logflood {

namespace {

xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  // A failed lookup gives atom 0.
  if (reply == nullptr) return 0;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

WindowPinger::WindowPinger(const std::string& Display, std::uint32_t Window) : window_(Window) {
  xcb_connection_t* c = xcb_connect(Display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  // The answer goes to the first screen's root window, so that is where this connection listens.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  protocols_ = Atom(c, "WM_PROTOCOLS");
  ping_ = Atom(c, "_NET_WM_PING");
  // The answer is sent to the root window for whoever listens to its changes or its
  // children's. (The stamps are small numbers: older than any X time, they move no clock.)
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
}

WindowPinger::~WindowPinger() {
  if (running_) Stop();
  if (connection_) xcb_disconnect(connection_);
}

double WindowPinger::Ping(int Limit) {
  // Each ping gets a fresh stamp, so a late answer to an earlier ping does not match this one. The
  // first stamp sent is 2.
  const std::uint32_t stamp = ++stamp_;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window_;
  event.type = protocols_;
  event.data.data32[0] = ping_;
  event.data.data32[1] = stamp;
  event.data.data32[2] = window_;
  const auto start = std::chrono::steady_clock::now();
  xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
  const auto deadline = start + std::chrono::milliseconds(Limit);
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* got = xcb_poll_for_event(connection_)) {
      // The top bit marks an event sent with SendEvent, which the echoed ping is, so it is masked
      // off before the type is compared.
      const bool answer =
          (got->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
          reinterpret_cast<xcb_client_message_event_t*>(got)->data.data32[1] == stamp;
      std::free(got);
      if (answer)
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
    // Sleeps up to 5 ms until the connection is readable, then checks the deadline again instead
    // of spinning.
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  return -1;
}

void WindowPinger::Start(int Every) {
  // Each run its own figures.
  longest_ = 0;
  pings_ = 0;
  running_ = true;
  thread_ = std::thread([this, Every] {  // "pinger"
    while (running_) {
      double took = Ping(10000);
      // A ping with no answer counts as the full 10,000 ms, so a hung event loop sets the longest
      // figure.
      if (took < 0) took = 10000;
      if (took > longest_) longest_ = took;
      ++pings_;
      std::this_thread::sleep_for(std::chrono::milliseconds(Every));
    }
  });
}

double WindowPinger::Stop() {
  running_ = false;
  // The join comes before the read, so the last ping of the run is counted.
  if (thread_.joinable()) thread_.join();
  return longest_;
}

}  // namespace logflood
