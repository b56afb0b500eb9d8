#pragma once
// A TCP client for one connection at a time, over IPv4.
#include <cstdint>

#include "sockets/IdGlobal.h"
#include "sockets/IdTCPConnection.h"
#include "system/Text.h"

// Host rules: four dotted decimal numbers 0..255 are the address itself; "LOCALHOST" in any
// case is 127.0.0.1; any other text goes to the system resolver for an IPv4 address (before
// the connect time-out starts, not bounded by it).
// Threads: configure, Connect from one controlling thread, while no other thread uses the
// connection. Reads, writes, Connected() and Disconnect() follow TIdIOHandler's rules.
class TIdTCPClient : public TIdTCPConnection {
 public:
  TIdTCPClient();
  ~TIdTCPClient() override;

  void SetHost(const String& host);
  void SetPort(std::uint16_t port);
  // Only Id_IPv4 (anything else throws std::invalid_argument).
  void SetIPVersion(TIdIPVersion version);
  // Longest wait for the TCP connect, in ms.
  void SetConnectTimeout(int milliseconds);
  int ConnectTimeout() const noexcept { return connectTimeout_; }
  // Given to the I/O handler at every Connect.
  void SetReadTimeout(int milliseconds);
  int ReadTimeout() const noexcept { return readTimeout_; }

  // Opens a new connection to Host:Port (TCP_NODELAY) with fresh I/O handler state; an open
  // one is closed first. Throws EIdHostNotFound, EIdConnectTimeout or EIdSocketError.
  void Connect();

 private:
  String host_;
  std::uint16_t port_ = 0;
  int connectTimeout_ = IdDefaultConnectTimeout;
  int readTimeout_ = IdDefaultReadTimeout;
};
