#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ScopedCommandLine.h"
#include "ScopedLocaleEnvironment.h"
#include "Verkly.h"

// Connection threads choose texts while the UI thread rereads the locale and a test swaps the
// command line: every answer must be one of the whole values, never a torn one.
TEST(ThreadsTest, LanguageAndNumbersStayWholeWhileSettingsAreReread) {
  ScopedLocaleEnvironment environment("LANG", "sv_SE.UTF-8");
  ScopedCommandLine commandLine({});
  std::atomic<bool> stop{false};
  std::atomic<int> badAnswers{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    // Reader threads, standing in for connection threads.
    readers.emplace_back([&] {
      while (!stop.load()) {
        String text = ChooseStr(IsSwedish(), u"Fel", u"Error");
        String count = FormatThousands(1000);
        if ((text != u"Fel" && text != u"Error") || count != u"1\u202f000") ++badAnswers;
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    RefreshLocaleSettings();
    ScopedCommandLine swap({round % 2 == 0 ? "/ENGLISH" : "/SWEDISH"});
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(badAnswers.load(), 0);
}
