#pragma once
// One TCP connection as the programs see it: its I/O handler, the connected test and the
// disconnect.
#include "sockets/IdIOHandler.h"

// Thread rules are those of TIdIOHandler.
class TIdTCPConnection {
 public:
  TIdTCPConnection();
  virtual ~TIdTCPConnection();
  TIdTCPConnection(const TIdTCPConnection&) = delete;
  TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;

  // IOHandler->Connected(): reading thread.
  bool Connected();
  // IOHandler->Close(): writes nothing; does nothing on a closed connection. Any thread.
  void Disconnect() noexcept;

  // The connection's I/O handler; lives as long as this object.
  TIdIOHandler* const IOHandler = &ioHandler_;

 private:
  TIdIOHandler ioHandler_;
};
