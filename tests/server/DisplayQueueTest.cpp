// The hand-off of display updates: order, wake-ups, the stop, and how compactly lines wait.
#include "DisplayQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tollos {
namespace {

// Every update of the batch as text: "list:a,b," for a user list, the line otherwise.
std::vector<std::string> Read(TDisplayBatch& batch, std::vector<TColor>* colors = nullptr) {
  // Reads until Done. A user list is taken whole and written as "list:" with a comma after each
  // name, so {ann, bob} gives "list:ann,bob,"; any other entry is a line read through NextLine.
  // Colors are pushed only for lines, so colors[k] belongs to the k-th line, not to the k-th
  // entry.
  std::vector<std::string> read;
  String line;
  TColor color;
  while (!batch.Done()) {
    if (batch.NextIsUserList()) {
      std::string names = "list:";
      for (const String& name : batch.TakeUserList().Names) names += ToUtf8(name) + ",";
      read.push_back(names);
      // TakeUserList has already consumed this entry, so NextLine must not run for it.
      continue;
    }
    batch.NextLine(line, color);
    read.push_back(ToUtf8(line));
    if (colors) colors->push_back(color);
  }
  return read;
}

TEST(DisplayQueue, KeepsOrderAndWakesOncePerBatch) {
  int wakes = 0;
  TDisplayQueue queue([&] { ++wakes; });
  queue.Post(TUserListSnapshot{{u"ann"}});
  queue.Post(TLogLineUpdate{u"joined", clGreen});
  queue.Post(TLogLineUpdate{u"hello", clNavy});
  // Three posts before any TakeAll give a single wake, so posts that land on a batch not yet taken
  // add no wake.
  EXPECT_EQ(wakes, 1);
  auto batch = queue.TakeAll();
  std::vector<TColor> colors;
  EXPECT_EQ(Read(batch, &colors), (std::vector<std::string>{"list:ann,", "joined", "hello"}));
  EXPECT_EQ(colors, (std::vector<TColor>{clGreen, clNavy}));
  // TakeAll emptied the queue, so a second TakeAll gets a batch that is Done at once.
  EXPECT_TRUE(queue.TakeAll().Done());
  queue.Post(TLogLineUpdate{u"again", clNavy});
  EXPECT_EQ(wakes, 2) << "a post after a batch was taken wakes the UI thread again";
}

TEST(DisplayQueue, OnlyTheNewestUserListWaitsInItsPlaceAmongTheLines) {
  TDisplayQueue queue([] {});
  queue.Post(TUserListSnapshot{{u"ann"}});
  queue.Post(TLogLineUpdate{u"ann joined", clGreen});
  queue.Post(TUserListSnapshot{{u"ann", u"bob"}});
  queue.Post(TLogLineUpdate{u"bob joined", clGreen});
  queue.Post(TLogLineUpdate{u"hi", clNavy});
  auto batch = queue.TakeAll();
  // The first list, posted before "ann joined", is gone entirely, and the newer list sits where it
  // was posted, between the two joins.
  EXPECT_EQ(Read(batch),
            (std::vector<std::string>{"ann joined", "list:ann,bob,", "bob joined", "hi"}));
  queue.Post(TLogLineUpdate{u"bob left", clGreen});
  queue.Post(TUserListSnapshot{{u"ann"}});
  auto last = queue.TakeAll();
  EXPECT_EQ(Read(last), (std::vector<std::string>{"bob left", "list:ann,"}))
      << "a list after the last line";
}

TEST(DisplayQueue, EveryCharacterComesBackAsItWent) {
  // String(u"nul\0inside", 10) passes the length, so the NUL and what follows it stay in the text.
  // Of the two 70000-character lines, one has every character below 256 and the other has none.
  TDisplayQueue queue([] {});
  // clang-format off
  const String texts[] = {
      u"plain", String(u"nul\0inside", 10), u"\u00e5\u00ff latin-1", u"\u20ac wide", u"line\r\nbreak", u"",
      String(70000, u'x'), String(70000, u'\u4e2d'), u"after the long ones"};
  // clang-format on
  for (const String& text : texts) queue.Post(TLogLineUpdate{text, clNavy});
  auto batch = queue.TakeAll();
  String line;
  TColor color;
  for (const String& text : texts) {
    ASSERT_FALSE(batch.Done());
    batch.NextLine(line, color);
    EXPECT_EQ(line, text) << ToUtf8(text.substr(0, 20));
  }
  EXPECT_TRUE(batch.Done());
}

TEST(DisplayQueue, LinesOf8BitCharactersWaitInAByteEach) {
  TDisplayQueue queue([] {});
  constexpr int kLines = 100000;
  const String text(40, u'\u00e5');
  for (int i = 0; i < kLines; ++i) queue.Post(TLogLineUpdate{text, clNavy});
  auto batch = queue.TakeAll();
  // 40 bytes of text and a small record each, far from the 80 bytes of the text as UTF-16.
  EXPECT_LT(batch.BytesHeld(), std::size_t(kLines) * 60);
  EXPECT_EQ(batch.Lines(), std::size_t(kLines));
}

// A UI thread far behind: the queue keeps at least its newest bound of text, in order, with
// the newest user list in its place, and its memory stays near the bound.
TEST(DisplayQueue, FarBehindItKeepsTheNewestBoundOfLinesAndTheNewestList) {
  constexpr std::size_t kBound = 1 << 20;
  TDisplayQueue queue([] {}, kBound);
  // Each line is the number, a blank and 33 dots: 38 bytes at i = 10000 and 39 from 100000 up.
  // That makes about 7.6 MB in all.
  constexpr int kLines = 200000, kListAfter = kLines - 10;  // about 8 bounds of text
  for (int i = 0; i < kLines; ++i) {
    queue.Post(TLogLineUpdate{FromUtf8(std::to_string(i) + " " + std::string(33, '.')), clNavy});
    if (i == kListAfter) queue.Post(TUserListSnapshot{{u"ann"}});
  }
  auto batch = queue.TakeAll();
  // Traced: 1048576 + 2 * 65536 + 12 * (1048576 / 38 + 1) = 1048576 + 131072 + 331140 = 1510788
  // bytes.
  EXPECT_LT(batch.BytesHeld(), kBound + 2 * 64 * 1024 + 12 * (kBound / 38 + 1));
  const std::vector<std::string> read = Read(batch);
  std::size_t text = 0;
  // next starts at -1, so the first kept line sets where the run begins, whatever its number; from
  // then on each line must be one more.
  int next = -1;
  for (const std::string& line : read) {
    if (line == "list:ann,") {
      EXPECT_EQ(next, kListAfter + 1) << "the list right after its line";
      continue;
    }
    const int number = std::stoi(line);
    if (next >= 0) {
      ASSERT_EQ(number, next) << "no line missing among those kept";
    }
    next = number + 1;
    text += line.size();
  }
  EXPECT_EQ(next, kLines) << "the newest line is there";
  // text counts the bytes of the kept lines only, without the list, and must reach the bound.
  EXPECT_GE(text, kBound);
  EXPECT_LT(read.size(), std::size_t(kLines)) << "the oldest went";
}

// What the UI thread has begun and what came since are read as one, in order; the newer list
// takes the older one's turn.
TEST(DisplayQueue, ABatchBegunTakesTheNewerUpdatesAfterItsOwn) {
  TDisplayQueue queue([] {});
  auto post = [&](int From, int To) {
    for (int i = From; i < To; ++i) queue.Post(TLogLineUpdate{FromUtf8(std::to_string(i)), clNavy});
  };
  post(0, 5);
  queue.Post(TUserListSnapshot{{u"old"}});
  post(5, 10);
  auto batch = queue.TakeAll();
  String line;
  TColor color;
  // These calls read "0", "1" and "2", so reading resumes at "3" once the appended updates join
  // the batch.
  for (int i = 0; i < 3; ++i) batch.NextLine(line, color);
  post(10, 13);
  queue.Post(TUserListSnapshot{{u"new"}});
  queue.Post(TLogLineUpdate{String(70000, u'x'), clGreen});  // a chunk of its own
  post(13, 15);
  batch.Append(queue.TakeAll());
  batch.DropOldestBeyond(std::size_t(1) << 20);  // far below it: nothing goes
  std::vector<TColor> colors;
  const std::vector<std::string> read = Read(batch, &colors);
  // The old list, posted after "4", does not come back anywhere in the read.
  const std::vector<std::string> expected = {
      "3",  "4", "5", "6", "7", "8", "9", "10", "11", "12", "list:new,", std::string(70000, 'x'),
      "13", "14"};
  EXPECT_EQ(read, expected);
  EXPECT_TRUE(batch.Done());
}

TEST(DisplayQueue, StopDiscardsWaitingAndLaterUpdates) {
  int wakes = 0;
  TDisplayQueue queue([&] { ++wakes; });
  queue.Post(TLogLineUpdate{u"waiting", clGreen});
  queue.Stop();
  queue.Post(TLogLineUpdate{u"after the stop", clGreen});
  queue.Post(TUserListSnapshot{{u"ann"}});
  EXPECT_TRUE(queue.Stopped());
  EXPECT_TRUE(queue.TakeAll().Done());
  // Only the post made before Stop woke the UI thread. Neither the line nor the list posted after
  // Stop adds a wake or reaches TakeAll.
  EXPECT_EQ(wakes, 1);
}

TEST(DisplayQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kEach = 2000;
  std::atomic<int> wakes{0};
  TDisplayQueue queue([&] { ++wakes; });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        queue.Post(TLogLineUpdate{FromUtf8(std::to_string(t) + ":" + std::to_string(i)), clNavy});
    });
  std::vector<std::string> all;
  // The main thread drains with TakeAll while the posters still run, until all 16000 lines have
  // arrived. The threads are joined only after that.
  while (all.size() < size_t(kThreads * kEach)) {
    auto batch = queue.TakeAll();
    for (std::string& text : Read(batch)) all.push_back(std::move(text));
  }
  for (auto& poster : posters) poster.join();
  std::vector<int> next(kThreads, 0);
  // Lines of different threads may interleave in any way. Only each thread's own numbers must rise
  // 0, 1, 2 and so on, with none missing.
  for (const std::string& text : all) {
    int t = std::stoi(text.substr(0, text.find(':')));
    ASSERT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++) << text;
  }
}

}  // namespace
}  // namespace tollos
