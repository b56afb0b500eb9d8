// Coloured log lines, read back through the rich edit's selection.
#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>

#include "REVerkly.h"
#include "forms/Forms.h"
#include "forms/Native.h"

namespace {

// A small form holding one read-only rich edit laid out like a message log. Its OnChange handler
// counts notifications, so tests can see how many changes each AddColoredLine call causes.
class TLogForm : public TForm {
 public:
  explicit TLogForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Log", .ClientWidth = 400, .ClientHeight = 200},
          {{&TLogForm::RE_Messages, u"RE_Messages", u"", 8, 8, 384, 184, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical}}}});
    // clang-format on
    RE_Messages->OnChange = [this](TObject*) { ++changes; };
  }
  TRichEdit* RE_Messages = nullptr;
  // Incremented by the OnChange handler; for example, three non-empty added lines are expected to
  // leave it at 3.
  int changes = 0;
};

// One line's text together with the format read from selecting it; plain is true when that
// selection reports no font style.
struct FormatRun {
  String text;
  TColor color;  // clWindowText: the automatic colour
  bool plain;
};

// Every line of text with its format (a line has one), line breaks left out. The caret ends
// at the end of the log.
std::vector<FormatRun> Runs(TRichEdit* Edit) {
  std::vector<FormatRun> runs;
  // Counts positions as the selection sees them: each line's characters plus one for its break.
  // Text(), by contrast, holds CR LF at each break.
  int position = 0;
  for (int i = 0; i < Edit->Lines()->Count(); ++i) {
    const String text = Edit->Lines()->Strings(i);
    // An empty line has no characters to select, so it yields no run.
    if (!text.empty()) {
      Edit->SetSelStart(position);
      Edit->SetSelLength(static_cast<int>(text.size()));
      runs.push_back(
          {text, Edit->SelAttributes()->Color(), Edit->SelAttributes()->Style().Empty()});
    }
    position += static_cast<int>(text.size()) + 1;
  }
  // Reading the formats moved the selection, so the caret is put back at the end with nothing
  // selected before returning.
  Edit->SetSelStart(Edit->GetTextLen());
  Edit->SetSelLength(0);
  return runs;
}

// The last position: past every line and its line break.
int EndOf(TRichEdit* Edit) { return Edit->GetTextLen() - Edit->Lines()->Count(); }

// Each test gets a freshly shown form, so the log starts empty and the change count starts at
// zero. TearDown frees the form.
class AddColoredLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TLogForm(nullptr);
    form->Show();
  }
  void TearDown() override { form->Free(); }
  TRichEdit* log() { return form->RE_Messages; }
  TLogForm* form = nullptr;
};

// An empty line must not fire OnChange, alter the text or move a selection that was already made.
TEST_F(AddColoredLineTest, AnEmptyLineChangesNothing) {
  AddColoredLine(log(), u"first", clGreen, {});
  log()->SetSelStart(2);
  log()->SetSelLength(2);
  const int changes = form->changes;
  const String text = log()->Text();
  AddColoredLine(log(), u"", clNavy, {fsBold});
  EXPECT_EQ(form->changes, changes);
  EXPECT_EQ(log()->Text(), text);
  EXPECT_EQ(log()->SelStart(), 2);
  EXPECT_EQ(log()->SelLength(), 2);
}

TEST_F(AddColoredLineTest, ThreeLinesInThreeColoursThenAnEmptyLastLine) {
  AddColoredLine(log(), u"[12:00] * Welcome", clGreen, {});
  AddColoredLine(log(), u"[12:01] <anna> hi", clNavy, {});
  AddColoredLine(log(), u"[12:02] <me> hello", clMaroon, {});
  const std::vector<FormatRun> runs = Runs(log());
  ASSERT_EQ(runs.size(), 3u);
  const TColor colors[] = {clGreen, clNavy, clMaroon};
  const char* texts[] = {"[12:00] * Welcome", "[12:01] <anna> hi", "[12:02] <me> hello"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ToUtf8(runs[static_cast<size_t>(i)].text), texts[i]);
    EXPECT_EQ(runs[static_cast<size_t>(i)].color, colors[i]);
    EXPECT_TRUE(runs[static_cast<size_t>(i)].plain);
  }
  EXPECT_EQ(log()->Lines()->Count(), 3);
  EXPECT_EQ(log()->Text(), u"[12:00] * Welcome\r\n[12:01] <anna> hi\r\n[12:02] <me> hello\r\n");
  EXPECT_EQ(log()->GetTextLen(), static_cast<int>(log()->Text().size()));
  // The caret at the very end, nothing selected.
  EXPECT_EQ(log()->SelStart(), EndOf(log()));
  // 55 is the three lines' 17, 17 and 18 characters plus one position per break. Text() itself is
  // 58 characters long, because each break there is CR LF.
  EXPECT_EQ(EndOf(log()), 17 + 17 + 18 + 3);
  EXPECT_EQ(log()->SelLength(), 0);
  // One change notification per added line.
  EXPECT_EQ(form->changes, 3);
}

// A CR LF inside the added text splits it into two lines, and both lines get the colour given.
TEST_F(AddColoredLineTest, CrLfInsideGivesTwoLinesInTheOneColour) {
  AddColoredLine(log(), u"one\r\ntwo", clNavy, {});
  EXPECT_EQ(log()->Lines()->Count(), 2);
  EXPECT_EQ(log()->Lines()->Strings(0), u"one");
  EXPECT_EQ(log()->Lines()->Strings(1), u"two");
  for (const FormatRun& run : Runs(log())) EXPECT_EQ(run.color, clNavy) << ToUtf8(run.text);
}

// The insertion format left at the end of the log before a line is added.
struct EndFormatCase {
  const char* name;
  TColor before;
  TFontStyles styleBefore;
};

class EndFormatTest : public AddColoredLineTest,
                      public ::testing::WithParamInterface<EndFormatCase> {};

TEST_P(EndFormatTest, TheEndKeepsItsFormatAndOlderLinesKeepTheirs) {
  AddColoredLine(log(), u"old", clGreen, {});
  // With the caret at the end and nothing selected, SetColor and SetStyle set the format for text
  // entered there. AddColoredLine must leave that format as it found it, while giving its own line
  // clMaroon and no style.
  log()->SetSelStart(log()->GetTextLen());
  log()->SetSelLength(0);
  log()->SelAttributes()->SetColor(GetParam().before);
  log()->SelAttributes()->SetStyle(GetParam().styleBefore);
  AddColoredLine(log(), u"new", clMaroon, {});
  EXPECT_EQ(log()->SelAttributes()->Color(), GetParam().before);
  EXPECT_EQ(log()->SelAttributes()->Style(), GetParam().styleBefore);
  const std::vector<FormatRun> runs = Runs(log());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].color, clGreen);
  EXPECT_EQ(runs[1].color, clMaroon);
  EXPECT_TRUE(runs[1].plain);
}

// The last argument names each instance after its case, so a failure reads as, for example,
// Formats/EndFormatTest.TheEndKeepsItsFormatAndOlderLinesKeepTheirs/fixed_colour_bold.
INSTANTIATE_TEST_SUITE_P(
    Formats, EndFormatTest,
    ::testing::Values(EndFormatCase{"automatic_colour", clWindowText, {}},
                      EndFormatCase{"fixed_colour_bold", clRed, {fsBold}},
                      EndFormatCase{"italic_underline", clBlue, {fsItalic, fsUnderline}}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh log starts with the automatic colour at the caret, and adding a green line must not
// leave green in force there.
TEST_F(AddColoredLineTest, TheAutomaticColourIsInForceAtTheStart) {
  EXPECT_EQ(log()->SelAttributes()->Color(), clWindowText);
  AddColoredLine(log(), u"x", clGreen, {});
  EXPECT_EQ(log()->SelAttributes()->Color(), clWindowText);
}

// A selection over older lines is replaced by the caret at the end, and the new line's colour is
// not applied to the lines that were selected.
TEST_F(AddColoredLineTest, AUsersSelectionIsDropped) {
  AddColoredLine(log(), u"first", clGreen, {});
  AddColoredLine(log(), u"second", clGreen, {});
  log()->SelectAll();
  ASSERT_GT(log()->SelLength(), 0);
  AddColoredLine(log(), u"third", clNavy, {});
  EXPECT_EQ(log()->SelLength(), 0);
  EXPECT_EQ(log()->SelStart(), EndOf(log()));
  // The selection's colour was not changed by the call.
  const std::vector<FormatRun> runs = Runs(log());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, clGreen);
  EXPECT_EQ(runs[1].color, clGreen);
  EXPECT_EQ(runs[2].color, clNavy);
}

TEST_F(AddColoredLineTest, ChangeHandlerThatScrollsToTheEndSeesTheWholeLine) {
  String seen;
  // This handler moves the caret and reads the text itself. Seeing "line\r\n" shows that OnChange
  // fires only once the whole line, break included, is in place. The colour check afterwards shows
  // that the handler's caret moves did not spoil the colouring.
  log()->OnChange = [&](TObject*) {
    log()->SetSelStart(log()->GetTextLen());
    log()->SetSelLength(0);
    log()->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    seen = log()->Text();
  };
  AddColoredLine(log(), u"line", clGreen, {});
  EXPECT_EQ(seen, u"line\r\n");
  EXPECT_EQ(Runs(log())[0].color, clGreen);
}

}  // namespace

namespace {

struct OddLineCase {
  const char* name;
  String line;
};

// Runs the same three-line check once for each odd line in the table below.
class OddLineTest : public AddColoredLineTest, public ::testing::WithParamInterface<OddLineCase> {};

// Whatever a user sends is kept whole and costs no other line anything.
TEST_P(OddLineTest, IsKeptWholeInItsColourBetweenOrdinaryLines) {
  // The ordinary lines on either side check that the odd line neither merges with its neighbours
  // nor recolours them.
  AddColoredLine(log(), u"before", clGreen, {});
  AddColoredLine(log(), GetParam().line, clNavy, {});
  AddColoredLine(log(), u"after", clGreen, {});
  ASSERT_EQ(log()->Lines()->Count(), 3);
  EXPECT_EQ(log()->Lines()->Strings(1), GetParam().line);
  const std::vector<FormatRun> runs = Runs(log());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].color, clNavy);
  EXPECT_EQ(runs[2].color, clGreen);
  EXPECT_EQ(runs[2].text, u"after");
  EXPECT_EQ(form->changes, 3);
}

// Every control character but the line breaks, which start lines of their own.
String Controls() {
  String text;
  // Takes the values 1 to 31 in turn, skipping CR and LF, and repeats them until the text is 4096
  // units long.
  for (int i = 0; text.size() < 4096; ++i)
    if (const char16_t c = static_cast<char16_t>(1 + i % 31); c != u'\r' && c != u'\n') text += c;
  return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, OddLineTest,
                         ::testing::Values(OddLineCase{"unbroken_mebibyte", String(1 << 20, u'x')},
                                           OddLineCase{"control_characters", Controls()},
                                           OddLineCase{"nul_bytes", String(4096, u'\0')},
                                           OddLineCase{"nul_inside", String(u"a\0b", 3)},
                                           OddLineCase{"wide_and_8_bit", u"\u00e5\u00ff \u20ac \U0001F600"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The old view laid such text out as a whole and took minutes; each line now costs its own
// characters, so this takes a small part of a second. The bound only catches a relapse.
TEST_F(AddColoredLineTest, ThousandsOfLongUnbrokenLinesAreAddedAndShownQuickly) {
  const auto start = std::chrono::steady_clock::now();
  // The lines cycle through printable, control and NUL characters, 4096 of each per line, about
  // 8.2 million characters over 2000 lines. Processing events every 100 lines lets pending layout
  // and paint work run during the loop.
  for (int i = 0; i < 2000; ++i) {
    // clang-format off
    AddColoredLine(log(), String(4096, i % 3 == 0 ? u'w' : i % 3 == 1 ? u'\x01' : u'\0'), clNavy, {});
    // clang-format on
    if (i % 100 == 0) QCoreApplication::processEvents();
  }
  // The repaint and the final event pass bring the drawing into the timed span.
  form->Repaint();
  QCoreApplication::processEvents();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(log()->Lines()->Count(), 2000);
  EXPECT_LT(took, std::chrono::seconds(20));
}

}  // namespace
