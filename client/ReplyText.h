#pragma once
// The texts a server reply puts into the window, built without a window so that they can be
// checked on their own. Each takes the language and the time text from the caller, which reads
// them once per reply.
#include "system/Text.h"

namespace tollo {

// The notice of a list reply (WelcomeList, UserLoggedIn or UserLoggedOut); the empty text for any other kind.
String NoticeLine(bool Swedish, const String& Kind, const String& Name, const String& Time);

// The line of a chat message: the time in brackets, the sender in angle brackets, the text.
String ChatLine(const String& Name, const String& Data, const String& Time);

}  // namespace tollo
