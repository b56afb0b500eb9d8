// What the server's replies do to the window, read by the reader thread and applied in the
// UI thread: lists, label, notices, chat lines and their colours, the attention rule, and
// every kind of bad input a stand-in server can send.
#include "ChatConnection.h"
#include "ClientWindow.h"

namespace {

using scripted::Count;
using scripted::Counted;
using scripted::Line;
using scripted::ScriptedServer;

class ReplyTest : public ClientWindowTest {
 protected:
  void LogIn(const String& name = u"ann") {
    StartProgram();
    LogInAs(server_, name);
    server_.SendNow(WelcomeList({"ann"}));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  }
  // A chat line that marks how far the reader has come.
  void SendMarker(const std::string& text) {
    server_.SendNow(Line("M") + Line("mark") + Counted(text));
  }
  bool Shows(const std::string& text) {
    for (const LogLine& line : LogLines()) {
      if (WithoutTime(line.text) == " <mark> " + text) return true;
    }
    return false;
  }
  std::vector<std::string> TextsAfterWelcome() {
    std::vector<std::string> texts;
    std::vector<LogLine> lines = LogLines();
    for (size_t i = 1; i < lines.size(); ++i) texts.push_back(WithoutTime(lines[i].text));
    return texts;
  }

  ScriptedServer server_;
};

TEST_F(ReplyTest, ListsNoticesAndChatLinesInTheirColours) {
  LogIn(u"anna");
  server_.SendNow(Line("LA") + Line("bob") + Line("anna") + Line("bob") + Line("@"));
  server_.SendNow(Line("M") + Line("ANNA") + Counted("own, other case"));
  server_.SendNow(Line("M") + Line("bob") + Counted("two\r\nlines"));
  server_.SendNow(Line("LD") + Line("bob") + Line("anna") + Line("@"));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 6; }));
  std::vector<LogLine> lines = LogLines();
  const std::vector<std::pair<std::string, TColor>> expected = {
      {" * Welcome \"ann\", you are now logged in.", clGreen},
      {" * User \"bob\", has logged in.", clGreen},
      {" <ANNA> own, other case", clMaroon},
      {" <bob> two", clNavy},
      {"lines", clNavy},
      {" * User \"bob\", has logged out.", clGreen},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // A message's second line carries no time of its own.
    EXPECT_EQ(i == 4 ? lines[i].text : WithoutTime(lines[i].text), expected[i].first);
    EXPECT_EQ(lines[i].color, expected[i].second);
  }
  EXPECT_EQ(UserItems(), std::vector<std::string>{"anna"});
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (1)");
}

TEST_F(ReplyTest, NamesStandInTheSortedListExactlyAsTheyCame) {
  LogIn();
  server_.SendNow(Line("LA") + Line("zed") + Line("a b") + Line("zed") + Line("say \"hi\"") +
                  Line("x,y") + Line("Bob") + Line(" ") + Line("a b") + Line("@"));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  std::vector<std::string> items = UserItems();
  std::vector<std::string> sorted = {" ", "a b", "a b", "Bob", "say \"hi\"", "x,y", "zed"};
  EXPECT_EQ(items, sorted);
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (7)");
}

struct AttentionCase {
  const char* what;
  std::string reply;
  bool inFront;
  bool sound, flash;  // the switches of the reply's kind
  bool beeps, flashes;
};

TEST_F(ReplyTest, BeepsAndFlashesOnlyWhileNotInFrontAndAsTheSwitchesSay) {
  const std::string join = Line("LA") + Line("bob") + Line("ann") + Line("bob") + Line("@");
  const std::string leave = Line("LD") + Line("bob") + Line("ann") + Line("@");
  const std::string other = Line("M") + Line("bob") + Counted("hi");
  const std::string own = Line("M") + Line("ANN") + Counted("me");
  const std::string welcome = WelcomeList({"bob", "ann"});
  const AttentionCase cases[] = {
      {"join in front", join, true, true, true, false, false},
      {"join behind", join, false, true, true, true, true},
      {"join behind, sound only", join, false, true, false, true, false},
      {"join behind, flash only", join, false, false, true, false, true},
      {"join behind, both off", join, false, false, false, false, false},
      {"leave behind", leave, false, true, true, true, true},
      {"leave in front", leave, true, true, true, false, false},
      {"other's message behind", other, false, true, true, true, true},
      {"other's message behind, sound only", other, false, true, false, true, false},
      {"other's message in front", other, true, true, true, false, false},
      {"own message behind", own, false, true, true, false, false},
      {"welcome behind", welcome, false, true, true, false, false},
  };
  LogIn();
  for (const AttentionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the switches of the reply's kind are set as the case says; the others are off, so
    // a switch read for the wrong kind shows.
    tollo::SoundLogIn = tollo::SoundLogOut = tollo::SoundMessage = false;
    tollo::FlashLogIn = tollo::FlashLogOut = tollo::FlashMessage = false;
    const bool isJoin = c.reply.rfind("LA", 0) == 0, isLeave = c.reply.rfind("LD", 0) == 0;
    const bool isWelcome = c.reply.rfind("LF", 0) == 0;
    bool& sound = isJoin ? tollo::SoundLogIn : isLeave ? tollo::SoundLogOut : tollo::SoundMessage;
    bool& flash = isJoin ? tollo::FlashLogIn : isLeave ? tollo::FlashLogOut : tollo::FlashMessage;
    sound = c.sound;
    flash = c.flash;
    if (isWelcome) {
      tollo::SoundLogIn = tollo::SoundLogOut = tollo::SoundMessage = true;
      tollo::FlashLogIn = tollo::FlashLogOut = tollo::FlashMessage = true;
    }
    form().TimerFlash->SetEnabled(false);
    beeps_.types.clear();
    bool timerOnAtBeep = false;
    beeps_.onBeep = [&] { timerOnAtBeep = form().TimerFlash->Enabled(); };
    if (c.inFront) {
      BringToFront();
    } else {
      SendToBack();
    }
    size_t before = LogLines().size();
    server_.SendNow(c.reply);
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() > before; }));
    EXPECT_EQ(beeps_.types, c.beeps ? std::vector<unsigned>{MB_OK} : std::vector<unsigned>{});
    EXPECT_EQ(form().TimerFlash->Enabled(), c.flashes);
    EXPECT_FALSE(timerOnAtBeep) << "the beep comes before the flashing";
  }
  beeps_.onBeep = nullptr;
}

TEST_F(ReplyTest, BadRepliesChangeNothingAndTheNextReplyIsShown) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an unknown kind", Line("X") + Line("bob") + Counted("unknown")},
      {"a kind in the wrong case", Line("lf") + Line("bob") + Counted("lower")},
      {"a kind with a blank after it", Line("M ") + Line("bob") + Counted("blank")},
      {"an empty kind line", Line("")},
      {"an empty name", Line("M") + Line("")},
      {"a message with count 0", Line("M") + Line("bob") + Count(0)},
      {"a message with a negative count", Line("M") + Line("bob") + Count(-1)},
      {"a list that ends before any name", Line("LA") + Line("bob") + Line("@")},
      {"a list cut by an empty line before any name", Line("LD") + Line("bob") + Line("")},
      {"a count over the reader's limit", Line("M") + Line("bob") + Count(0x7FFFFFFF)},
      {"a count one over the longest text", Line("M") + Line("bob") + Count(4097)},
      {"a count of one mebibyte", Line("M") + Line("bob") + Count(1048576)},
  };
  LogIn();
  int marker = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.SendNow(c.bytes);
    std::string text = "after " + std::to_string(++marker);
    SendMarker(text);
    ASSERT_TRUE(WaitUntil([&] { return Shows(text); }));
    EXPECT_EQ(TextsAfterWelcome().back(), " <mark> " + text);
    EXPECT_EQ(TextsAfterWelcome().size(), static_cast<size_t>(marker)) << "a bad reply was shown";
    EXPECT_EQ(UserItems(), std::vector<std::string>{"ann"});
  }
}

TEST_F(ReplyTest, TheLongestTextIsShownALongerOneNever) {
  LogIn();
  const std::string longest(4096, 'y');
  server_.SendNow(Line("M") + Line("bob") + Counted(longest));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(WithoutTime(LogLines()[1].text), " <bob> " + longest);
  // Its bytes are read as lines once the count fails: one unbroken mebibyte passes the line
  // limit, so the reader closes the connection, as for any line over it.
  server_.SendNow(Line("M") + Line("bob") + Counted(std::string(1048576, 'z')));
  ASSERT_TRUE(WaitUntil([&] { return server_.PeerClosed(); }));
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_TRUE(LoggedInState());
}

// A list dropped at a bound leaves the rest of it to be read as new replies: here the line
// "@" as a kind and an empty name, after which the marker is read in step.
struct ListBoundCase {
  const char* what;
  size_t names;
  size_t length;  // of each name
  bool applied;
};

// Up to 16 MiB of names read line by line, then as many list items: seconds when all is well,
// and a machine loaded many times over (or a sanitizer build) takes many times that.
constexpr int kLongListMs = 300000;

TEST_F(ReplyTest, NameListsPastTheirBoundsAreDroppedAndReadingGoesOn) {
  const ListBoundCase cases[] = {
      {"65,536 names", 65536, 6, true},
      {"65,537 names", 65537, 6, false},
      {"16 MiB of names", 2048, 8192, true},
      {"one character more", 2048, 8192, false},
  };
  LogIn();
  int marker = 0;
  for (const ListBoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list = Line("LA") + Line("bob");
    for (size_t i = 0; i < c.names; ++i) {
      std::string name = std::to_string(i);
      name.resize(c.length, '.');
      if (i + 1 == c.names && !c.applied && c.names == 2048) name += '!';
      list += Line(name);
    }
    server_.SendNow(list + Line("@") + Line(""));
    size_t before = LogLines().size();
    std::string text = "after " + std::to_string(++marker);
    SendMarker(text);
    ASSERT_TRUE(WaitUntil([&] { return Shows(text); }, kLongListMs));
    EXPECT_EQ(LogLines().size(), before + (c.applied ? 2 : 1));
    EXPECT_EQ(form().lbUsers->Count(), c.applied ? static_cast<int>(c.names) : 1);
    if (c.applied) {
      server_.SendNow(Line("LD") + Line("bob") + Line("ann") + Line("@"));
      ASSERT_TRUE(WaitUntil([&] { return form().lbUsers->Count() == 1; }, kLongListMs));
    }
  }
}

TEST_F(ReplyTest, RepliesReceivedBeforeTheServerClosedAreStillShown) {
  LogIn();
  server_.SendNow(Line("M") + Line("bob") + Counted("last words") + Line("M") + Line("bob"));
  server_.CloseNow();
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(WithoutTime(LogLines()[1].text), " <bob> last words");
  // The half reply after it is never shown, and the window stays as it was.
  EXPECT_TRUE(LoggedInState());
  EXPECT_TRUE(boxes_.boxes().empty());
  // The idle reader is ready for the next log-in.
  Click(form().btnLogOut);
  LogInAs(server_, u"ann");
  server_.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  EXPECT_EQ(WithoutTime(LogLines()[0].text), " * Welcome \"ann\", you are now logged in.");
}

TEST_F(ReplyTest, ALineOverTheLimitClosesTheConnectionAndTheNextSendLogsOut) {
  LogIn();
  server_.SendNow(std::string(16385, 'x') + "\r\n" + Line("M") + Line("bob") + Counted("never"));
  ASSERT_TRUE(WaitUntil([&] { return server_.PeerClosed(); }));
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_TRUE(LoggedInState());
  FocusControl(form().txtMessage);
  Type("hello");
  Click(form().btnSend);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ToUtf8(boxes_.boxes()[0].text),
            "An error occurred. Possible causes are that you lost the connection to the remote "
            "host. Try to log in again.");
  EXPECT_TRUE(LoggedOutState());
  LogInAs(server_, u"ann");
  server_.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
}

TEST_F(ReplyTest, ALogOutDropsAReplyThatWasAlreadyRead) {
  LogIn();
  // The UI thread does not serve hand-offs until the click, so the reader reads the reply
  // and waits with it while the log-out closes the connection.
  server_.SendNow(Line("LA") + Line("bob") + Line("ann") + Line("bob") + Line("@") + Line("M") +
                  Line("bob") + Counted("late"));
  ASSERT_TRUE(scripted::WaitForPeerToTakeAll(server_, 5000));
  Click(form().btnLogOut);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(LogLines().empty());
  EXPECT_TRUE(UserItems().empty());
  EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Users: (0)");
  EXPECT_TRUE(LoggedOutState());
  EXPECT_EQ(ToUtf8(form().Caption()), "Vallemo 2010");
  EXPECT_TRUE(tollo::LogInUserName.empty());
  // The next log-in starts clean and shows replies again.
  LogInAs(server_, u"ann");
  server_.SendNow(WelcomeList({"ann"}));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 1; }));
  EXPECT_EQ(WithoutTime(LogLines()[0].text), " * Welcome \"ann\", you are now logged in.");
}

TEST_F(ReplyTest, RepliesFollowTheLanguageAtTheMomentTheyAreApplied) {
  LogIn();
  {
    ScopedCommandLine swedish({"/SWEDISH"});
    server_.SendNow(Line("LA") + Line("bob") + Line("ann") + Line("bob") + Line("@"));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
    EXPECT_EQ(WithoutTime(LogLines()[1].text), " * Användaren \"bob\", har loggat in.");
    EXPECT_EQ(ToUtf8(form().lblUsers->Caption()), "Användare: (2)");
  }
  server_.SendNow(Line("LD") + Line("bob") + Line("ann") + Line("@"));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 3; }));
  EXPECT_EQ(WithoutTime(LogLines()[2].text), " * User \"bob\", has logged out.");
}

// A read time-out of the test's own, far shorter than the protocol's: a stall is waited out
// in a fraction of a second. Every stall lasts several time-outs, so a reader that starts to
// wait late on a loaded machine still times out before the next bytes come.
class StalledReplyTest : public ReplyTest {
 protected:
  static constexpr int kReadTimeoutMs = 500;
  static constexpr int kStallMs = 4 * kReadTimeoutMs;
  ScopedChatReadTimeout readTimeout_{kReadTimeoutMs};
};

TEST_F(StalledReplyTest, AListCutByAPauseIsAppliedWithTheNamesSoFar) {
  LogIn();
  server_.SendNow(Line("LA") + Line("bob") + Line("ann"));
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(UserItems(), std::vector<std::string>{"ann"});
  // What follows is read as a new reply: here a kind "bob" with the name "@".
  server_.SendNow(Line("bob") + Line("@") + Count(0));
  SendMarker("after the cut");
  ASSERT_TRUE(WaitUntil([&] { return Shows("after the cut"); }));
  EXPECT_EQ(LogLines().size(), 3u);
}

TEST_F(StalledReplyTest, AStalledCountOrTextDropsTheReplyAndReadingGoesOn) {
  LogIn();
  // Half a count, then half a text: each stalls longer than the read time-out before the
  // next bytes come. Two line ends then bring the stream back in step, whether or not the
  // stalled bytes were kept for the next read; had the reader waited on instead, the marker's
  // bytes would have completed the count or the text, and no marker would show.
  const std::string resync = "\r\n\r\n";
  server_.SendNow(Line("M") + Line("bob") + std::string("\0\0", 2));
  server_.SendAfter(kStallMs, resync + Line("M") + Line("mark") + Counted("after the count") +
                                  Line("M") + Line("bob") + Count(10) + "abc");
  server_.SendAfter(2 * kStallMs, resync + Line("M") + Line("mark") + Counted("after the text"));
  ASSERT_TRUE(WaitUntil([&] { return Shows("after the text"); }, 3 * kStallMs + 10000));
  EXPECT_EQ(TextsAfterWelcome(),
            (std::vector<std::string>{" <mark> after the count", " <mark> after the text"}));
  EXPECT_TRUE(LoggedInState());
}

}  // namespace

namespace {

// What the window showed at the moment of a beep.
struct BeepMoment {
  size_t lines;
  std::string label;
  bool operator==(const BeepMoment&) const = default;
};
void PrintTo(const BeepMoment& m, std::ostream* out) { *out << m.lines << " " << m.label; }

TEST_F(ReplyTest, ManyRepliesInOneWriteTakeEffectOneByOneInTheOrderSent) {
  LogIn();
  tollo::SoundLogIn = tollo::SoundLogOut = tollo::SoundMessage = true;
  tollo::FlashLogIn = tollo::FlashLogOut = tollo::FlashMessage = false;
  SendToBack();
  std::vector<BeepMoment> moments;
  beeps_.onBeep = [&] {
    moments.push_back({LogLines().size(), ToUtf8(form().lblUsers->Caption())});
  };
  // Joins, others' messages, own messages and leaves in turn, many more than one receive
  // takes, in one write: each reply's list and label come before its line, its line before
  // its beep, and all before the next reply's.
  std::string all;
  std::vector<std::pair<std::string, TColor>> expected;
  std::vector<BeepMoment> expectedMoments;
  for (int i = 0; i < 1000; ++i) {
    const std::string user = "u" + std::to_string(i / 4);
    const std::string text = "t" + std::to_string(i);
    switch (i % 4) {
      case 0:
        all += Line("LA") + Line(user) + Line("ann") + Line(user) + Line("@");
        expected.push_back({" * User \"" + user + "\", has logged in.", clGreen});
        expectedMoments.push_back({expected.size() + 1, "Users: (2)"});
        break;
      case 1:
        all += Line("M") + Line(user) + Counted(text);
        expected.push_back({" <" + user + "> " + text, clNavy});
        expectedMoments.push_back({expected.size() + 1, "Users: (2)"});
        break;
      case 2:
        all += Line("M") + Line("ANN") + Counted(text);
        expected.push_back({" <ANN> " + text, clMaroon});
        break;
      case 3:
        all += Line("LD") + Line(user) + Line("ann") + Line("@");
        expected.push_back({" * User \"" + user + "\", has logged out.", clGreen});
        expectedMoments.push_back({expected.size() + 1, "Users: (1)"});
        break;
    }
  }
  ASSERT_GT(all.size(), 3u * 4096);
  server_.SendNow(all);
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == expected.size() + 1; }));
  beeps_.onBeep = nullptr;
  std::vector<LogLine> lines = LogLines();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WithoutTime(lines[i + 1].text), expected[i].first);
    EXPECT_EQ(lines[i + 1].color, expected[i].second);
  }
  EXPECT_EQ(moments, expectedMoments);
  EXPECT_EQ(UserItems(), std::vector<std::string>{"ann"});
}

}  // namespace
