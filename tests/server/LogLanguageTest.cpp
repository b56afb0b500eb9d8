// The log lines and the user label that the connection handler makes follow the language
// choice (the command line first, then the user's locale) at the moment each is made.
#include <optional>
#include <regex>

#include "ScopedCommandLine.h"
#include "ScopedLocaleEnvironment.h"
#include "ServerFixture.h"

namespace tollos_test {
namespace {

const char* const kStamp = R"re(\[\d{4}-\d\d-\d\d, \d\d:\d\d:\d\d\] )re";

struct Language {
  const char* user;       // the word before the name
  const char* loggedIn;   // the phrase of a join
  const char* loggedOut;  // the phrase of a leave
  const char* users;      // the word of the user label
};
const Language kSwedish = {"Användaren", "har loggat in", "har loggat ut", "Användare"};
const Language kEnglish = {"User", "has logged in", "has logged out", "Users"};

std::string JoinPattern(const Language& l, const char* name) {
  return std::string(kStamp) + R"(\* )" + l.user + " \"" + name + R"(" \(127\.0\.0\.1\) )" +
         l.loggedIn + R"(\.)";
}
std::string LeavePattern(const Language& l, const char* name) {
  return std::string(kStamp) + R"(\* )" + l.user + " \"" + name + R"(" \(127\.0\.0\.1\) )" +
         l.loggedOut + R"(\.)";
}

// Each line against its pattern; a mismatch shows the line.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  ASSERT_EQ(lines.size(), patterns.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
        << "line " << i << ": " << lines[i] << "\n  expected: " << patterns[i];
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
      ExpectLines(LogLines(), {JoinPattern(c.expected, "ann"), JoinPattern(c.expected, "bob"),
                               std::string(kStamp) + "<ann> Hej", LeavePattern(c.expected, "bob")});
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
  std::optional<ScopedLocaleEnvironment> locale;
  locale.emplace("LANG", "sv_SE.UTF-8");
  StartServer();
  auto ann = Join("ann");
  auto bob = Join("bob");
  ASSERT_TRUE(ann && bob);
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LA"
  ASSERT_TRUE(WaitForLogLines(2));
  ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 2; }));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Användare: (2)");

  locale.reset();
  locale.emplace("LANG", "en_US.UTF-8");
  bob->Close();
  ASSERT_TRUE(ann->ReadMessage());  // bob's "LD"
  ASSERT_TRUE(WaitForLogLines(3));
  ExpectLines(LogLines(), {JoinPattern(kSwedish, "ann"), JoinPattern(kSwedish, "bob"),
                           LeavePattern(kEnglish, "bob")});
  ASSERT_TRUE(WaitFor([&] { return Window()->lbUsers->Count() == 1; }));
  EXPECT_EQ(ToUtf8(Window()->lblUsers->Caption()), "Users: (1)");
  StopServer();  // before the locale goes back, so no connection thread sees it change again
}

}  // namespace
}  // namespace tollos_test
