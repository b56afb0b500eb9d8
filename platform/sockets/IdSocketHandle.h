#pragma once
// The addresses of one socket: a listening binding of the server, or the two ends of a
// connection.
#include <cstdint>

#include "sockets/IdGlobal.h"
#include "system/Text.h"

// Plain values, set before the socket is handed to any other thread and not changed after
// (the client's are set again by each Connect, on the connecting thread).
struct TIdSocketHandle {
  TIdIPVersion IPVersion = Id_IPv4;
  String IP;               // local address: "0.0.0.0", "::", "127.0.0.1", ...
  std::uint16_t Port = 0;  // local port
  // remote address: dotted decimal for IPv4 (also IPv4-mapped), compressed text for IPv6 ("::1")
  String PeerIP;
  std::uint16_t PeerPort = 0;
};
