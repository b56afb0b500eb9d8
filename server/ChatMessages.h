#pragma once
// The messages the server writes to logged-in users, each built once as shared bytes and
// then queued for every recipient.
#include <vector>

#include "sockets/IdMessageBytes.h"
#include "system/Text.h"

namespace tollos {

// Kind WelcomeList, UserLoggedIn or UserLoggedOut: the kind, the name it is about, every name
// of Names, then ListEnd.
TIdMessageBytes NameListMessage(const String& Kind, const String& UserName,
                                const std::vector<String>& Names);
// ChatRelay, the sender's name, then the text as a counted text.
TIdMessageBytes ChatRelayMessage(const String& UserName, const String& Text);
// The same relay appended to Message, which may hold relays already: the bytes on the wire
// are those of the relays one after another.
void AddChatRelay(TIdMessageBytes& Message, const String& UserName, const String& Text);

}  // namespace tollos
