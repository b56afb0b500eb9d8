#pragma once
// The steps of the connection handler (TfrmMain::sckServerExecute) and what they read of the
// user list.
#include <vector>

#include "Main.h"

namespace tollos {

// UsersLock held: whether a logged-in user has Name, ignoring case.
bool NameLoggedIn(const String& Name);
// UsersLock held: the names of UsersList, in join order.
std::vector<String> UserNames();

// The connection's own thread, one step after the other; every step swallows its errors.
// The log-in exchange up to a good ReadyAck: false when the connection was refused or
// dropped (it is closed then). Nothing is logged and nobody else learns of it.
bool Handshake(TIdContext& AContext, String& UserName);
// Appends Own to UsersList, shows and logs it and writes the name lists: false, and nothing
// done, when a user of that name joined meanwhile.
bool Join(TfrmMain& Form, TThreadsAndUsers& Own, const String& PeerAddress);
// Relays every post of Own until a read fails or the peer has closed and all it sent is read.
void RelayPosts(TfrmMain& Form, TThreadsAndUsers& Own);
// Removes Own from UsersList, shows and logs it and tells the users left.
void Leave(TfrmMain& Form, TThreadsAndUsers& Own, const String& PeerAddress);

}  // namespace tollos
