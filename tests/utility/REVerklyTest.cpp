// Coloured log lines, read back from the rich edit's document.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "REVerkly.h"
#include "forms/Forms.h"
#include "forms/Native.h"

namespace {

class TLogForm : public TForm {
 public:
  explicit TLogForm(TComponent* Owner) : TForm(Owner) {
    Load({{.Caption = u"Log", .ClientWidth = 400, .ClientHeight = 200},
          {{&TLogForm::RE_Messages, u"RE_Messages", u"", 8, 8, 384, 184, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical}}}});
    RE_Messages->OnChange = [this](TObject*) { ++changes; };
  }
  TRichEdit* RE_Messages = nullptr;
  int changes = 0;
};

struct FormatRun {
  QString text;
  TColor color;  // clWindowText: the automatic colour
  bool plain;
};

// Every run of one format in the document, line breaks left out.
std::vector<FormatRun> Runs(TRichEdit* Edit) {
  std::vector<FormatRun> runs;
  QTextDocument* doc = static_cast<QTextEdit*>(Edit->Widget())->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      const TColor color = f.hasProperty(QTextFormat::ForegroundBrush) ? FromQColor(f.foreground().color()) : clWindowText;
      const bool plain = f.fontWeight() < QFont::Bold && !f.fontItalic() && !f.fontUnderline() && !f.fontStrikeOut();
      runs.push_back({it.fragment().text(), color, plain});
    }
  }
  return runs;
}

class AddColoredLineTest : public ::testing::Test {
 protected:
  void SetUp() override { form = new TLogForm(nullptr); form->Show(); }
  void TearDown() override { form->Free(); }
  TRichEdit* log() { return form->RE_Messages; }
  TLogForm* form = nullptr;
};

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
    EXPECT_EQ(runs[static_cast<size_t>(i)].text, QString::fromUtf8(texts[i]));
    EXPECT_EQ(runs[static_cast<size_t>(i)].color, colors[i]);
    EXPECT_TRUE(runs[static_cast<size_t>(i)].plain);
  }
  EXPECT_EQ(log()->Lines()->Count(), 3);
  EXPECT_EQ(log()->Text(), u"[12:00] * Welcome\r\n[12:01] <anna> hi\r\n[12:02] <me> hello\r\n");
  EXPECT_EQ(log()->GetTextLen(), static_cast<int>(log()->Text().size()));
  // The caret at the very end, nothing selected.
  auto* doc = static_cast<QTextEdit*>(log()->Widget())->document();
  EXPECT_EQ(log()->SelStart(), doc->characterCount() - 1);
  EXPECT_EQ(log()->SelLength(), 0);
  EXPECT_EQ(form->changes, 3);
}

TEST_F(AddColoredLineTest, CrLfInsideGivesTwoLinesInTheOneColour) {
  AddColoredLine(log(), u"one\r\ntwo", clNavy, {});
  EXPECT_EQ(log()->Lines()->Count(), 2);
  EXPECT_EQ(log()->Lines()->Strings(0), u"one");
  EXPECT_EQ(log()->Lines()->Strings(1), u"two");
  for (const FormatRun& run : Runs(log())) EXPECT_EQ(run.color, clNavy) << run.text.toStdString();
}

struct EndFormatCase {
  const char* name;
  TColor before;
  TFontStyles styleBefore;
};

class EndFormatTest : public AddColoredLineTest, public ::testing::WithParamInterface<EndFormatCase> {};

TEST_P(EndFormatTest, TheEndKeepsItsFormatAndOlderLinesKeepTheirs) {
  AddColoredLine(log(), u"old", clGreen, {});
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

INSTANTIATE_TEST_SUITE_P(Formats, EndFormatTest,
                         ::testing::Values(EndFormatCase{"automatic_colour", clWindowText, {}},
                                           EndFormatCase{"fixed_colour_bold", clRed, {fsBold}},
                                           EndFormatCase{"italic_underline", clBlue, {fsItalic, fsUnderline}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddColoredLineTest, TheAutomaticColourIsInForceAtTheStart) {
  EXPECT_EQ(log()->SelAttributes()->Color(), clWindowText);
  AddColoredLine(log(), u"x", clGreen, {});
  EXPECT_EQ(log()->SelAttributes()->Color(), clWindowText);
}

TEST_F(AddColoredLineTest, AUsersSelectionIsDropped) {
  AddColoredLine(log(), u"first", clGreen, {});
  AddColoredLine(log(), u"second", clGreen, {});
  log()->SelectAll();
  ASSERT_GT(log()->SelLength(), 0);
  AddColoredLine(log(), u"third", clNavy, {});
  EXPECT_EQ(log()->SelLength(), 0);
  auto* doc = static_cast<QTextEdit*>(log()->Widget())->document();
  EXPECT_EQ(log()->SelStart(), doc->characterCount() - 1);
  // The selection's colour was not changed by the call.
  const std::vector<FormatRun> runs = Runs(log());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, clGreen);
  EXPECT_EQ(runs[1].color, clGreen);
  EXPECT_EQ(runs[2].color, clNavy);
}

TEST_F(AddColoredLineTest, ChangeHandlerThatScrollsToTheEndSeesTheWholeLine) {
  String seen;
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
