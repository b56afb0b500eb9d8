// The log lines and the user label that the connection handler makes follow the language
// choice (the command line first, then the user's locale) at the moment each is made.
#include <memory>
#include <optional>

#include "LogStamp.h"
#include "ScopedCommandLine.h"
#include "ScopedLocaleEnvironment.h"
#include "ServerFixture.h"

namespace tollos_test {
namespace {

struct Language {
  const char* user;       // the word before the name
  const char* loggedIn;   // the phrase of a join
  const char* loggedOut;  // the phrase of a leave
  const char* users;      // the word of the user label
};
const Language kSwedish = {"Användaren", "har loggat in", "har loggat ut", "Användare"};
const Language kEnglish = {"User", "has logged in", "has logged out", "Users"};

// A log line after its time stamp.
std::string JoinLine(const Language& l, const char* name) {
  return std::string("* ") + l.user + " \"" + name + "\" (127.0.0.1) " + l.loggedIn + ".";
}
std::string LeaveLine(const Language& l, const char* name) {
  return std::string("* ") + l.user + " \"" + name + "\" (127.0.0.1) " + l.loggedOut + ".";
}

// Each line is a time stamp and then its expected text; a mismatch shows the line.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(AfterStamp(lines[i]), std::optional<std::string_view>(texts[i]))
        << "line " << i << ": " << lines[i] << "\n  expected after the stamp: " << texts[i];
}

class LogLanguage : public ServerFixture {};

TEST_F(LogLanguage, JoinChatAndLeaveLinesAreInTheChosenLanguage) {
  const struct {
    const char* why;
    std::vector<std::string> arguments;
    const char* lang;  // LANG; the other locale variables unset
    const Language& expected;
  } cases[] = {
      {"/SWEDISH on the command line", {"/SWEDISH"}, "C", kSwedish},
      {"/swedish in small letters", {"/swedish"}, "en_US.UTF-8", kSwedish},
      {"a Swedish locale without a language argument", {}, "sv_SE.UTF-8", kSwedish},
      {"/ENGLISH over a Swedish locale", {"/ENGLISH"}, "sv_SE.UTF-8", kEnglish},
      {"an English locale without a language argument", {}, "en_US.UTF-8", kEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Both outlive the server, so no connection thread ever sees them change.
    ScopedCommandLine arguments(c.arguments);
    ScopedLocaleEnvironment locale("LANG", c.lang);
    StartServer();
    {
      auto ann = Join("ann");
      auto bob = Join("bob");
      ASSERT_TRUE(ann && bob);
      ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
      ann->SendPost("Hej");
      ASSERT_TRUE(ann->ReadMessage());  // the relay: the chat line is made by then
      bob->Close();
      ASSERT_TRUE(ann->ReadMessage());  // bob's "LD"
      ASSERT_TRUE(WaitForLogLines(4));
      ExpectLines(LogLines(), {JoinLine(c.expected, "ann"), JoinLine(c.expected, "bob"),
                               "<ann> Hej", LeaveLine(c.expected, "bob")});
      ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 1; }));
      EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), std::string(c.expected.users) + ": (1)");
    }
    StopServer();
  }
}

// A change of the user's locale while the server runs: the lines made after it are in the new
// language, those made before keep theirs.
TEST_F(LogLanguage, EachLineTakesTheLanguageOfTheMomentItIsMade) {
  ScopedCommandLine noLanguageArgument({});
  // On the heap: GCC sees a std::optional of it as maybe uninitialized.
  auto locale = std::make_unique<ScopedLocaleEnvironment>("LANG", "sv_SE.UTF-8");
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
  ASSERT_TRUE(WaitForLogLines(2));
  ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 2; }));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Användare: (2)");

  locale.reset();
  locale = std::make_unique<ScopedLocaleEnvironment>("LANG", "en_US.UTF-8");
  bob->Close();
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LD"
  ASSERT_TRUE(WaitForLogLines(3));
  ExpectLines(LogLines(),
              {JoinLine(kSwedish, "ann"), JoinLine(kSwedish, "bob"), LeaveLine(kEnglish, "bob")});
  ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 1; }));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Users: (1)");
  StopServer();  // before the locale goes back, so no connection thread sees it change again
}

}  // namespace
}  // namespace tollos_test
