#pragma once
// Many connections in the log-in reset at once, then one new user who logs in and chats:
// how long the server makes that user wait while it clears away the old connections.
#include <string>

namespace chatload {

struct DisconnectResult {
  bool ok = false;
  std::string error;
  int connections = 0;        // open at the server when they were reset
  double openSeconds = 0;     // to open them all
  double newUserSeconds = 0;  // from the last reset to the new user's own message back
};

DisconnectResult MassDisconnect(int port, const std::string& password, int connections);

}  // namespace chatload
