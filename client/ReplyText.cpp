/*
 * Formats the log lines of server replies: NoticeLine finds the reply kind in a three-row word
 * table, and ChatLine joins the time, the sender and the text.
 */
#include "ReplyText.h"

#include "ChatProtocol.h"
#include "Verkly.h"

namespace tollo {

namespace {

struct NoticeWords {
  const char16_t* Kind;
  const char16_t* WordSwedish;
  const char16_t* WordEnglish;
  const char16_t* PhraseSwedish;
  const char16_t* PhraseEnglish;
};

constexpr NoticeWords kNotices[] = {
    {ChatProtocol::WelcomeList, u"Välkommen", u"Welcome", u"du är nu inloggad",
     u"you are now logged in"},
    {ChatProtocol::UserLoggedIn, u"Användaren", u"User", u"har loggat in", u"has logged in"},
    {ChatProtocol::UserLoggedOut, u"Användaren", u"User", u"har loggat ut", u"has logged out"},
};

}  // namespace

String NoticeLine(bool Swedish, const String& Kind, const String& Name, const String& Time) {
  for (const NoticeWords& notice : kNotices) {
    if (Kind != notice.Kind) continue;
    String word = ChooseStr(Swedish, notice.WordSwedish, notice.WordEnglish);
    String phrase = ChooseStr(Swedish, notice.PhraseSwedish, notice.PhraseEnglish);
    // With Swedish false, Time "09:30", Kind UserLoggedIn and Name "guest", this gives: [09:30] *
    // User "guest", has logged in.
    return u"[" + Time + u"] * " + word + u" \"" + Name + u"\", " + phrase + u".";
  }
  return String();
}

String ChatLine(const String& Name, const String& Data, const String& Time) {
  // For Time "09:30", Name "guest" and Data "hi", this gives: [09:30] <guest> hi
  return u"[" + Time + u"] <" + Name + u"> " + Data;
}

}  // namespace tollo
