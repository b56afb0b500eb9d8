#pragma once
// What the server hands to its OnExecute handler for one accepted connection.
#include "sockets/IdTCPConnection.h"

namespace idsockets_detail {
struct Access;
}

// Created by TIdTCPServer when it accepts a connection and destroyed after the connection's
// thread has ended; other threads may use it (WriteQueued, Disconnect) only while they know
// that thread is still running (the server's user list holds it only that long).
class TIdContext {
  // Declared first: the pointers below are taken from it.
  TIdTCPConnection connection_;

 public:
  TIdContext();
  ~TIdContext();
  TIdContext(const TIdContext&) = delete;
  TIdContext& operator=(const TIdContext&) = delete;

  // The connection; Connection->IOHandler reads and writes it.
  TIdTCPConnection* const Connection = &connection_;
  // Its addresses (PeerIP for the log lines): the same object as Connection->IOHandler->Binding.
  TIdSocketHandle* const Binding = connection_.IOHandler->Binding;

 private:
  friend struct idsockets_detail::Access;
};
