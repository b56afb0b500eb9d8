#pragma once
// A TIdTCPClient connected over loopback to a RawPeer: the handler under test on one side,
// plain bytes on the other.
#include <memory>

#include "RawPeer.h"
#include "sockets/IdTCPClient.h"

struct ConnectedPair {
  ConnectedPair() : listener(false) {
    client.SetHost(u"127.0.0.1");
    client.SetPort(listener.Port());
    client.Connect();
    peer = std::make_unique<RawPeer>(listener.Accept());
  }
  TIdIOHandler& io() { return *client.IOHandler; }

  RawListener listener;
  TIdTCPClient client;
  std::unique_ptr<RawPeer> peer;
};
