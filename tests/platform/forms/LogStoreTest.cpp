// The log's text at its bound: what stays, what goes, and that positions, lengths and the
// caret stay right, read through the store and through the rich edit that shows it.
#include <QTest>
#include <climits>
#include <gtest/gtest.h>
#include <string>

#include "forms/Forms.h"
#include "forms/LogStore.h"

namespace {

constexpr std::size_t kBound = 64 * 1024;  // chunks of 256 bytes

// Line Number of the test: its number first, so that each line tells where it came from.
String LineText(int Number, std::size_t Length = 40, char16_t Fill = u'.') {
  std::string digits = std::to_string(Number);
  String text(digits.begin(), digits.end());
  text += u' ';
  text.resize(std::max(Length, text.size()), Fill);
  return text;
}

int NumberOf(const String& Text) {
  int number = 0;
  for (char16_t c : Text) {
    if (c < u'0' || c > u'9') break;
    number = number * 10 + (c - u'0');
  }
  return number;
}

String BlockText(const TLogStore& Store, std::int64_t Block) {
  String text;
  Store.AppendText(Block, 0, Store.BlockLength(Block), text);
  return text;
}

// Every block starts where the one before it ends, past its line break, and is found there.
void ExpectPositionsHold(const TLogStore& Store) {
  for (std::int64_t b = 0; b < Store.BlockCount(); ++b) {
    ASSERT_EQ(Store.BlockAt(Store.BlockStart(b)), b);
    const std::int64_t end = Store.BlockStart(b) + Store.BlockLength(b);
    if (b + 1 < Store.BlockCount()) {
      ASSERT_EQ(Store.BlockStart(b + 1), end + 1) << "block " << b;
      ASSERT_EQ(Store.BlockAt(end), b) << "a line break belongs to the line it ends";
    } else {
      ASSERT_EQ(Store.End(), end);
    }
  }
}

TEST(LogStoreBound, BelowTheBoundNothingGoes) {
  TLogStore store(kBound);
  store.SetNotice(u"dropped", 0);
  const String line = LineText(1);
  // A line break counts as a character of the text.
  for (std::size_t held = 0; held + line.size() + 1 < kBound; held += line.size() + 1)
    store.Append(line.data(), line.size(), 0);
  EXPECT_EQ(store.Trim().Blocks, 0);
  EXPECT_EQ(BlockText(store, 0), u"") << "the first, empty block is still there";
}

struct FloodCase {
  const char* name;
  std::size_t length;
  char16_t fill;  // above U+00FF: two bytes a character
};

class LogStoreFlood : public ::testing::TestWithParam<FloodCase> {};

// Lines far past the bound: the newest bound's worth stays in whole lines, in order, led by the
// notice, and memory stays within a chunk or a line of the bound.
TEST_P(LogStoreFlood, KeepsTheNewestBoundOfWholeLinesBehindTheNotice) {
  const FloodCase c = GetParam();
  TLogStore store(kBound);
  const String notice = u"earlier lines dropped";
  store.SetNotice(notice, 7);
  const std::size_t lineBytes = (c.fill > 0xFF ? 2 : 1) * (c.length + 1);  // its break too
  int trims = 0;
  std::int64_t lastFirst = 0;
  std::size_t mostHeld = 0;
  for (int n = 1; n <= 4000; ++n) {
    const String line = LineText(n, c.length, c.fill);
    store.Append(line.data(), line.size(), 1);
    const TLogStore::Dropped dropped = store.Trim();
    if (dropped.Blocks == 0) continue;
    ++trims;
    ASSERT_GE(store.TextBytes(), kBound) << "at least the bound stays";
    ASSERT_EQ(BlockText(store, 0), notice);
    ASSERT_EQ(store.Format(0), 7);
    const int first = NumberOf(BlockText(store, 1));
    ASSERT_GT(first, lastFirst) << "the oldest lines go first";
    lastFirst = first;
    if (n > 2000) mostHeld = std::max(mostHeld, store.BytesHeld());
  }
  ASSERT_GT(trims, 0);
  // Whole lines, in order, up to the newest.
  ExpectPositionsHold(store);
  for (std::int64_t b = 1; b + 1 < store.BlockCount(); ++b) {
    const String text = BlockText(store, b);
    ASSERT_EQ(text, LineText(static_cast<int>(lastFirst + b - 1), c.length, c.fill)) << b;
  }
  EXPECT_EQ(NumberOf(BlockText(store, store.BlockCount() - 1)), 4000);
  EXPECT_LE(store.TextBytes(), kBound + 256 + lineBytes);
  // Flat: records and text of the bound, a chunk or a line over it.
  const std::size_t records = 16 * (kBound / lineBytes + 2);
  // Lines that do not fill a chunk leave its end unused, here less than an eighth of it.
  EXPECT_LE(mostHeld, kBound * 9 / 8 + 2 * std::max<std::size_t>(256, lineBytes) + records + 4096);
}

INSTANTIATE_TEST_SUITE_P(Lines, LogStoreFlood,
                         ::testing::Values(FloodCase{"Narrow", 40, u'.'},
                                           FloodCase{"Wide", 40, u'\u20ac'},
                                           FloodCase{"LongerThanAChunk", 700, u'x'}),
                         [](const auto& Info) { return std::string(Info.param.name); });

// Empty lines hold no characters, but each costs a record: they fill the bound too.
TEST(LogStoreBound, EmptyLinesAreBoundedToo) {
  TLogStore store(kBound);
  store.SetNotice(u"dropped", 0);
  const String line = LineText(1);
  store.Append(line.data(), line.size(), 0);
  std::size_t mostHeld = 0;
  for (int n = 0; n < 20 * static_cast<int>(kBound); ++n) {
    store.Append(nullptr, 0, 0);
    store.Trim();
    mostHeld = std::max(mostHeld, store.BytesHeld());
  }
  EXPECT_EQ(BlockText(store, 0), u"dropped");
  EXPECT_LE(store.BlockCount(), static_cast<std::int64_t>(kBound + 512));
  EXPECT_LE(mostHeld, 20 * kBound) << "a record and a byte a line, not 20 bounds' worth";
  ExpectPositionsHold(store);
}

TEST(LogStoreBound, WhatTrimDropsIsWhatStoodBeforeTheFirstLineKept) {
  TLogStore store(kBound);
  store.SetNotice(u"gone", 0);
  for (int round = 0; round < 2; ++round) {  // without a notice before, then with one
    TLogStore::Dropped dropped;
    std::int64_t blocksBefore = 0, endBefore = 0;
    for (int n = 0; dropped.Blocks == 0; ++n) {
      const String line = LineText(n);
      store.Append(line.data(), line.size(), 0);
      blocksBefore = store.BlockCount();
      endBefore = store.End();
      const TLogStore::Dropped look = store.Trimmable();
      dropped = store.Trim();
      ASSERT_EQ(look.Blocks, dropped.Blocks);
      ASSERT_EQ(look.Positions, dropped.Positions);
    }
    const std::int64_t room = store.NoticeRoom();
    EXPECT_EQ(room, 5);
    EXPECT_EQ(store.BlockCount(), blocksBefore - dropped.Blocks + 1);
    EXPECT_EQ(store.End(), endBefore - dropped.Positions + room);
    ExpectPositionsHold(store);
  }
}

// Through the rich edit: the notice first and green, the caret and every int of the control
// right, and a caret set to the int's maximum at the end.
class ViewForm : public TForm {
 public:
  explicit ViewForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Log", .ClientWidth = 300, .ClientHeight = 200},
          {{&ViewForm::RE_Messages, u"RE_Messages", u"", 0, 0, 300, 200, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical, .WordWrap = true}}}});
    // clang-format on
  }
  TRichEdit* RE_Messages = nullptr;
};

TEST(RichEditBound, PastItsBoundTheLogStartsWithTheNoticeAndEveryPositionHolds) {
  ViewForm* form = new ViewForm(nullptr);
  TRichEdit* log = form->RE_Messages;
  log->SetTextBound(kBound);
  EXPECT_EQ(log->TextBound(), kBound);
  log->SetDroppedLinesNotice(u"Earlier lines have been removed.", clGreen);
  int changes = 0;
  log->OnChange = [&](TObject*) { ++changes; };
  for (int n = 1; n <= 3000; ++n) {
    log->SelAttributes()->SetColor(n % 2 ? clNavy : clMaroon);
    log->Lines()->Add(LineText(n));
  }
  EXPECT_EQ(changes, 3000);
  ASSERT_EQ(log->Lines()->Strings(0), u"Earlier lines have been removed.");
  EXPECT_EQ(NumberOf(log->Lines()->Strings(log->Lines()->Count() - 1)), 3000);
  const String text = log->Text();
  EXPECT_EQ(static_cast<int>(text.size()), log->GetTextLen());
  EXPECT_GE(text.size(), kBound);
  EXPECT_LT(text.size(), 2 * kBound) << "the old lines went";
  // The caret at the end after each line, with nothing selected.
  const int lines = log->Lines()->Count();
  const int end = log->GetTextLen() - lines;  // CR LF counts two, a position one
  EXPECT_EQ(log->SelStart(), end);
  EXPECT_EQ(log->SelLength(), 0);
  // The notice in its colour, each line after it in its own.
  log->SetSelStart(0);
  EXPECT_EQ(log->SelAttributes()->Color(), clGreen);
  log->SetSelStart(INT_MAX);
  EXPECT_EQ(log->SelStart(), end) << "the int's maximum means the end";
  log->SetSelStart(log->GetTextLen());
  EXPECT_EQ(log->SelStart(), end);
  // A line's colour stays with it through the drops.
  const String last = log->Lines()->Strings(lines - 1);
  log->SetSelStart(end - static_cast<int>(last.size()) - 1);
  log->SetSelLength(static_cast<int>(last.size()));
  EXPECT_EQ(log->SelText(), last);
  EXPECT_EQ(log->SelAttributes()->Color(), NumberOf(last) % 2 ? clNavy : clMaroon);
  form->Free();
}

// Room made for a bound's worth about to come: the old lines go before it arrives, but not
// the newest ones while less than the bound is on its way.
TEST(RichEditBound, RoomMadeForWhatComesDropsTheOldLinesFirst) {
  ViewForm* form = new ViewForm(nullptr);
  TRichEdit* log = form->RE_Messages;
  log->SetTextBound(kBound);
  log->SetDroppedLinesNotice(u"dropped", clGreen);
  for (int n = 1; n <= 1000; ++n) log->Lines()->Add(LineText(n));  // below the bound
  log->MakeRoom(1000);
  ASSERT_EQ(NumberOf(log->Lines()->Strings(0)), 1) << "a little on its way drops nothing";
  log->MakeRoom(kBound);
  ASSERT_EQ(log->Lines()->Strings(0), u"dropped");
  EXPECT_LE(log->Lines()->Count(), 1 + 256 / 41 + 1) << "only the last chunk's lines stay";
  EXPECT_EQ(NumberOf(log->Lines()->Strings(log->Lines()->Count() - 1)), 1000);
  EXPECT_EQ(log->SelStart(), log->GetTextLen() - log->Lines()->Count());
  form->Free();
}

TEST(RichEditBound, ALogClearedStartsAgainWithoutTheNotice) {
  ViewForm* form = new ViewForm(nullptr);
  TRichEdit* log = form->RE_Messages;
  log->SetTextBound(kBound);
  log->SetDroppedLinesNotice(u"dropped", clGreen);
  for (int n = 1; n <= 3000; ++n) log->Lines()->Add(LineText(n));
  ASSERT_EQ(log->Lines()->Strings(0), u"dropped");
  log->Clear();
  log->Lines()->Add(u"first");
  EXPECT_EQ(log->Lines()->Strings(0), u"first");
  EXPECT_EQ(log->Lines()->Count(), 1);
  form->Free();
}

TEST(RichEditBound, TheDefaultBoundIs256MiB) {
  ViewForm* form = new ViewForm(nullptr);
  EXPECT_EQ(form->RE_Messages->TextBound(), std::size_t(256) << 20);
  form->Free();
}

}  // namespace
