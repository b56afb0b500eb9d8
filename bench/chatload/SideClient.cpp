/*
 * A single extra chat user that runs beside a load run. LogIn connects over loopback, walks the
 * three-step handshake and reads its own WelcomeList, all within 30 seconds, then hands the socket
 * to a reader thread. That thread either only watches for a hang-up (bytesPerStep 0) or pulls
 * bytesPerStep bytes and sleeps stepMs, so the server faces a reader of fixed pace. The byte count
 * taken and whether the server closed the connection reach the caller through atomics. The
 * destructor sets stop_, shuts the socket down to wake a blocked recv, joins the thread and only
 * then closes the descriptor.
 */
#include "SideClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "Wire.h"

namespace chatload {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left, clamped at 0 so poll never gets a negative (infinite) timeout; a passed
// deadline makes poll return 0 at once, which ReadLine treats as failure.
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads until in holds a whole line at from, or the deadline; the line without CR LF.
bool ReadLine(int fd, std::string& in, std::string& line, Clock::time_point deadline) {
  for (;;) {
    std::string_view view;
    // Parses what is already buffered before polling, since one recv may have brought several
    // lines; polling first could wait for bytes that never come.
    size_t took = ParseLine(in, view);
    if (took == kBad) return false;
    if (took > 0) {
      // The line is copied before the erase because view points into in; took includes the LF, so
      // the erase drops the line with its ending.
      line.assign(view);
      in.erase(0, took);
      return true;
    }
    pollfd one{fd, POLLIN, 0};
    // A time-out (0) and an error (negative) both end the read as a failure.
    if (poll(&one, 1, Remaining(deadline)) <= 0) return false;
    char chunk[65536];
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    // 0 is an orderly close by the peer.
    if (got <= 0) return false;
    in.append(chunk, static_cast<size_t>(got));
  }
}

bool SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // Loops because send may accept only part of the buffer; MSG_NOSIGNAL makes a write to a
    // closed peer return an error instead of raising SIGPIPE.
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

SideClient::SideClient(int port, std::string password, std::string name, size_t bytesPerStep,
                       int stepMs)
    : port_(port),
      password_(std::move(password)),
      name_(std::move(name)),
      bytesPerStep_(bytesPerStep),
      stepMs_(stepMs) {}

SideClient::~SideClient() {
  // stop_ is set before the shutdown so that the reader, woken by it, leaves closed_ false: this
  // close is ours, not the server's.
  stop_ = true;
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  // Closed only after the join, as the reader thread still uses fd_ until then.
  if (fd_ >= 0) close(fd_);
}

bool SideClient::LogIn(double& welcomeSeconds, std::string& why) {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (bytesPerStep_ > 0 && bytesPerStep_ < 65536) {
    // A small receive buffer, so that the pace is the reader's and not the kernel's.
    int size = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    why = "connect failed";
    return false;
  }
  std::string in, line;
  // Each step waits for the server's "OK!" and then answers with the name, the password and a
  // closing "OK!", in that order.
  const std::string answers[] = {name_, password_, "OK!"};
  for (int step = 0; step < 3; ++step) {
    if (!ReadLine(fd_, in, line, deadline) || line != "OK!") {
      why = "handshake step " + std::to_string(step) + " refused";
      return false;
    }
    std::string out;
    AppendLine(out, answers[step]);
    if (!SendAll(fd_, out)) {
      why = "handshake write failed";
      return false;
    }
  }
  // Its first message is its WelcomeList: "LF", its name, the names, "@".
  if (!ReadLine(fd_, in, line, deadline) || line != "LF" || !ReadLine(fd_, in, line, deadline) ||
      line != name_) {
    why = "the first message was not its WelcomeList";
    return false;
  }
  // The list's names are read and dropped until the "@" that ends it.
  do {
    if (!ReadLine(fd_, in, line, deadline)) {
      why = "its WelcomeList did not end";
      return false;
    }
  } while (line != "@");
  welcomeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Bytes already buffered past the WelcomeList count as taken, so Taken starts from them.
  taken_ = in.size();
  // Side reader thread: takes what comes at its own pace until it is stopped or closed.
  reader_ = std::thread([this] { Read(); });
  return true;
}

void SideClient::Read() {
  // One step's buffer; its size is 1 when bytesPerStep is 0, a mode that never reads into it.
  std::string chunk(bytesPerStep_ > 0 ? bytesPerStep_ : 1, '\0');
  while (!stop_) {
    if (bytesPerStep_ == 0) {
      // Takes nothing: only learns whether the server closed the connection.
      pollfd one{fd_, POLLRDHUP, 0};
      // 100 ms slices let the loop see stop_ within about 100 ms; POLLRDHUP reports the peer's
      // close without reading any data.
      if (poll(&one, 1, 100) > 0 && (one.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
      continue;
    }
    size_t got = 0;
    // Fills a whole step before sleeping, as recv may return fewer bytes than asked.
    while (got < bytesPerStep_ && !stop_) {
      ssize_t n = recv(fd_, chunk.data() + got, bytesPerStep_ - got, 0);
      if (n <= 0) {
        // After stop_ was set, a failing recv comes from the destructor's shutdown and is not
        // reported as the server's close.
        closed_ = !stop_;
        return;
      }
      got += static_cast<size_t>(n);
    }
    // With 1024 bytes per step and 100 ms steps, this reader takes at most about 10 KiB per
    // second.
    taken_ += got;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
  }
  // Reached on stop or on a hang-up seen by poll; only the hang-up sets closed_.
  closed_ = !stop_;
}

}  // namespace chatload
