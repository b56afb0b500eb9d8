// The UI thread's side of the display hand-off, far behind a flood: the log ends up holding
// at least its bound of the newest lines, in order, behind the notice.
#include "DisplayPacer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>

#include "REVerkly.h"
#include "forms/Forms.h"

namespace tollos {
namespace {

class LogForm : public TForm {
 public:
  explicit LogForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Log", .ClientWidth = 300, .ClientHeight = 200},
          {{&LogForm::RE_Messages, u"RE_Messages", u"", 0, 0, 300, 200, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical, .WordWrap = true}}}});
    // clang-format on
  }
  TRichEdit* RE_Messages = nullptr;
};

int NumberOf(const String& Text) {
  int number = 0;
  for (char16_t c : Text) {
    if (c < u'0' || c > u'9') break;
    number = number * 10 + (c - u'0');
  }
  return number;
}

TEST(DisplayPacer, FarBehindAFloodTheLogKeepsTheNewestBoundOfLines) {
  constexpr std::size_t kBound = 256 * 1024;
  LogForm* form = new LogForm(nullptr);
  TRichEdit* log = form->RE_Messages;
  log->SetTextBound(kBound);
  log->SetDroppedLinesNotice(u"dropped", clGreen);
  bool woken = false;
  auto queue = std::make_shared<TDisplayQueue>([&] { woken = true; }, kBound);
  TDisplayPacer pacer(
      form, queue, kBound,
      [&](const String& Lines, TColor Color) { AddColoredLine(log, Lines, Color, {}); },
      [](const std::vector<String>&) {}, [&](std::size_t Bytes) { log->MakeRoom(Bytes); });
  // Ten bounds of lines arrive before the UI thread looks, then more while it applies.
  constexpr int kLines = 60000;
  auto post = [&](int From, int To) {
    for (int i = From; i < To; ++i)
      queue->Post(TLogLineUpdate{FromUtf8(std::to_string(i) + " " + std::string(40, '.')), clNavy});
  };
  post(0, kLines / 2);
  int posted = kLines / 2;
  pacer.Woken();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (posted < kLines) {
          post(posted, posted + 1000);
          posted += 1000;
          if (woken) {
            woken = false;
            pacer.Woken();
          }
        }
        return posted >= kLines &&
               NumberOf(log->Lines()->Strings(log->Lines()->Count() - 1)) == kLines - 1;
      },
      30000));
  ASSERT_EQ(log->Lines()->Strings(0), u"dropped");
  const int count = log->Lines()->Count();
  const int first = NumberOf(log->Lines()->Strings(1));
  for (int i = 1; i < count; ++i)
    ASSERT_EQ(NumberOf(log->Lines()->Strings(i)), first + i - 1) << "no line missing";
  EXPECT_GE(static_cast<std::size_t>(log->GetTextLen() - count), kBound)
      << "at least the bound of the newest text";
  form->Free();
}

// Posted from threads of their own while the UI thread applies, as connection threads do.
TEST(DisplayPacer, LinesFromOtherThreadsFarAheadEndWithTheNewestBoundInTheLog) {
  constexpr std::size_t kBound = 4 << 20;
  LogForm* form = new LogForm(nullptr);
  TRichEdit* log = form->RE_Messages;
  log->SetTextBound(kBound);
  log->SetDroppedLinesNotice(u"dropped", clGreen);
  TDisplayPacer* pacer = nullptr;
  auto queue =
      std::make_shared<TDisplayQueue>([&] { TThread::Queue([&] { pacer->Woken(); }); }, kBound);
  TDisplayPacer paced(
      form, queue, kBound,
      [&](const String& Lines, TColor Color) { AddColoredLine(log, Lines, Color, {}); },
      [](const std::vector<String>&) {}, [&](std::size_t Bytes) { log->MakeRoom(Bytes); });
  pacer = &paced;
  constexpr int kThreads = 4, kEach = 150000;  // about 6 bounds of text
  std::vector<std::thread> posters;
  std::atomic<int> done{0};
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {  // "poster t", as a connection thread
      for (int i = 0; i < kEach; ++i)
        queue->Post(TLogLineUpdate{
            FromUtf8(std::to_string(t) + " " + std::to_string(i) + " " + std::string(30, '.')),
            clNavy});
      ++done;
    });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done == kThreads; }, 60000));
  for (auto& p : posters) p.join();
  queue->Post(TLogLineUpdate{u"end", clGreen});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log->Lines()->Strings(log->Lines()->Count() - 1) == u"end"; }, 60000));
  // Each thread's lines in its order, none missing after the first kept.
  std::vector<int> next(kThreads, -1);
  for (int i = 1; i + 1 < log->Lines()->Count(); ++i) {
    const std::string line = ToUtf8(log->Lines()->Strings(i));
    const int t = std::stoi(line), n = std::stoi(line.substr(line.find(' ') + 1));
    if (next[t] >= 0) {
      ASSERT_EQ(n, next[t]) << line;
    }
    next[t] = n + 1;
  }
  // A thread that ran ahead of the others may have had all its lines dropped as old; any thread
  // with a line kept has its last one kept.
  int kept = 0;
  for (int t = 0; t < kThreads; ++t) {
    if (next[t] < 0) continue;
    ++kept;
    EXPECT_EQ(next[t], kEach) << "thread " << t;
  }
  EXPECT_GE(kept, 1);
  EXPECT_EQ(log->Lines()->Strings(0), u"dropped");
  EXPECT_GE(static_cast<std::size_t>(log->GetTextLen() - log->Lines()->Count()), kBound)
      << "at least the bound of the newest text";
  form->Free();
}

}  // namespace
}  // namespace tollos
