#pragma once
// A minimal chat relay with the same handshake and framing as the server, no window and no
// time-outs, built for speed alone: a worker thread per core serves its share of the
// connections; every event gets its place in one total order under one lock and is handed to
// every worker, which writes all that waits for each of its connections with one sendmsg().
// It marks the ceiling that this machine allows the chat's fan-out.

namespace chatload {

// Listens on 127.0.0.1:port and serves until the process is killed. Returns only on a
// failure to listen.
int RunRelay(int port, const char* password);

}  // namespace chatload
