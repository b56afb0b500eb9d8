#pragma once
// A minimal chat relay with the same handshake and framing as the server, no window and no
// time-outs: one thread per connection, broadcasts queued under one lock, and each
// recipient's waiting messages sent together with one sendmsg(). It marks the ceiling that
// this machine allows a server of this design.

namespace chatload {

// Listens on 127.0.0.1:port and serves until the process is killed. Returns only on a
// failure to listen.
int RunRelay(int port, const char* password);

}  // namespace chatload
