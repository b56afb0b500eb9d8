// The hand-off of display updates: order, wake-ups, and the stop.
#include "DisplayQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tollos {
namespace {

String TextOf(const TDisplayUpdate& update) {
  if (const auto* line = std::get_if<TLogLineUpdate>(&update)) return line->Text;
  String names = u"list:";
  for (const String& name : std::get<TUserListSnapshot>(update).Names) names += name + u",";
  return names;
}

TEST(DisplayQueue, KeepsOrderAndWakesOncePerBatch) {
  int wakes = 0;
  TDisplayQueue queue([&] { ++wakes; });
  queue.Post(TUserListSnapshot{{u"ann"}});
  queue.Post(TLogLineUpdate{u"joined", clGreen});
  queue.Post(TLogLineUpdate{u"hello", clNavy});
  EXPECT_EQ(wakes, 1);
  auto batch = queue.TakeAll();
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(ToUtf8(TextOf(batch[0])), "list:ann,");
  EXPECT_EQ(ToUtf8(TextOf(batch[1])), "joined");
  EXPECT_EQ(std::get<TLogLineUpdate>(batch[2]).Color, clNavy);
  EXPECT_TRUE(queue.TakeAll().empty());
  queue.Post(TLogLineUpdate{u"again", clNavy});
  EXPECT_EQ(wakes, 2) << "a post after a batch was taken wakes the UI thread again";
}

TEST(DisplayQueue, StopDiscardsWaitingAndLaterUpdates) {
  int wakes = 0;
  TDisplayQueue queue([&] { ++wakes; });
  queue.Post(TLogLineUpdate{u"waiting", clGreen});
  queue.Stop();
  queue.Post(TLogLineUpdate{u"after the stop", clGreen});
  EXPECT_TRUE(queue.Stopped());
  EXPECT_TRUE(queue.TakeAll().empty());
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
  std::vector<TDisplayUpdate> all;
  while (all.size() < size_t(kThreads * kEach)) {
    auto batch = queue.TakeAll();
    all.insert(all.end(), batch.begin(), batch.end());
  }
  for (auto& poster : posters) poster.join();
  std::vector<int> next(kThreads, 0);
  for (const TDisplayUpdate& update : all) {
    std::string text = ToUtf8(TextOf(update));
    int t = std::stoi(text.substr(0, text.find(':')));
    ASSERT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++) << text;
  }
}

}  // namespace
}  // namespace tollos
