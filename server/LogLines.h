#pragma once
// The texts of the server's log lines, built from their pieces without any window, so they
// can be checked on their own. Every field of a line comes from the one clock reading passed.
#include "Verkly.h"

namespace tollos {

// [date, time] * User "name" (address) has logged in.
String JoinLogLine(bool Swedish, const TDateTime& When, const String& UserName,
                   const String& PeerAddress);
// [date, time] * User "name" (address) has logged out.
String LeaveLogLine(bool Swedish, const TDateTime& When, const String& UserName,
                    const String& PeerAddress);
// [date, time] <name> text
String ChatLogLine(const TDateTime& When, const String& UserName, const String& Text);

}  // namespace tollos
