/*
 * Formats the server's log lines as plain strings. Each starts with a bracketed date and time
 * stamp. After it comes either a starred sentence about a user joining or leaving, in Swedish or
 * English, or a chat post with the sender's name in angle brackets.
 */
#include "LogLines.h"

namespace tollos {
namespace {

String Stamp(const TDateTime& When) { return u"[" + DateStr(When) + u", " + TimeStr(When) + u"]"; }

String UserLine(bool Swedish, const TDateTime& When, const String& UserName,
                const String& PeerAddress, const String& SwedishPhrase,
                const String& EnglishPhrase) {
  return Stamp(When) + u" * " + ChooseStr(Swedish, u"Användaren", u"User") + u" \"" + UserName +
         u"\" (" + PeerAddress + u") " + ChooseStr(Swedish, SwedishPhrase, EnglishPhrase) + u".";
}

}  // namespace

String JoinLogLine(bool Swedish, const TDateTime& When, const String& UserName,
                   const String& PeerAddress) {
  return UserLine(Swedish, When, UserName, PeerAddress, u"har loggat in", u"has logged in");
}

String LeaveLogLine(bool Swedish, const TDateTime& When, const String& UserName,
                    const String& PeerAddress) {
  return UserLine(Swedish, When, UserName, PeerAddress, u"har loggat ut", u"has logged out");
}

String ChatLogLine(const TDateTime& When, const String& UserName, const String& Text) {
  // The post's text is appended exactly as given, with no quoting and no language choice.
  return Stamp(When) + u" <" + UserName + u"> " + Text;
}

}  // namespace tollos
