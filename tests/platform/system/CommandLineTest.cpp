/*
 * Tests that capturing argv keeps each argument after the program name, in order and converted
 * from UTF-8 to UTF-16, and that capturing again replaces the earlier list.
 */
#include "system/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedCommandLine.h"

namespace {

// Builds an argv the way main receives it. The pointers point into the by-value vector, which
// lives for the whole call. The trailing null is not counted in argc.
std::vector<String> CaptureAndRead(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  CaptureCommandLine(static_cast<int>(argv.size()), pointers.data());
  return CommandLineArguments();
}

}  // namespace

TEST(CommandLineTest, KeepsTheArgumentsAfterTheProgramNameConvertedFromUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<String> expected;
  };
  // clang-format off
  const Case cases[] = {
      {"program name only", {"/usr/bin/Tollo"}, {}},
      {"order kept", {"Tollo", "/ENGLISH", "x", "/SWEDISH"}, {u"/ENGLISH", u"x", u"/SWEDISH"}},
      {"spaces inside one argument", {"Tollo", "a b", ""}, {u"a b", u""}},
      {"UTF-8 becomes UTF-16", {"Tollo", "\xc3\xa5\xc3\xa4\xc3\xb6", "\xf0\x9f\x98\x80"},
       {u"\u00e5\u00e4\u00f6", u"\U0001F600"}},
      {"invalid byte", {"Tollo", "a\xff"}, {u"a\ufffd"}},
  };
  // clang-format on
  ScopedCommandLine restore({});
  // Each capture replaces the process-wide arguments, so `restore` is declared before the loop.
  // The cases show that an empty argument stays and that an invalid byte becomes U+FFFD.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CaptureAndRead(c.argv), c.expected);
  }
}

TEST(CommandLineTest, CapturingAgainReplacesTheArguments) {
  ScopedCommandLine first({"/SWEDISH", "one"});
  EXPECT_EQ(CommandLineArguments(), (std::vector<String>{u"/SWEDISH", u"one"}));
  {
    ScopedCommandLine second({"two"});
    EXPECT_EQ(CommandLineArguments(), (std::vector<String>{u"two"}));
  }
  // Once the inner scope ends, the first scope's arguments must be visible again, not the replaced
  // ones.
  EXPECT_EQ(CommandLineArguments(), (std::vector<String>{u"/SWEDISH", u"one"}));
}
