// What the log view shows an assistive technology, in-process: role, state and name, the text,
// caret, selection and colour runs, and the units a screen reader reads by. The news of each
// change needs a live accessibility bridge (offscreen has none): the real programs are read
// over the accessibility bus in tests/accessibility.
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include "forms/Forms.h"
#include "forms/LogView.h"
#include "forms/NativeObjects.h"

namespace {

class ViewForm : public TForm {
 public:
  explicit ViewForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Log", .ClientWidth = 300, .ClientHeight = 200},
          {{&ViewForm::RE_Messages, u"RE_Messages", u"", 0, 40, 300, 160, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical, .WordWrap = true}},
           {&ViewForm::lblMessages, u"lblMessages", u"", 0, 20, 80, 13, {akLeft, akTop}, u"Messages:"}}});
    // clang-format on
    lblMessages->SetFocusControl(RE_Messages);
  }
  TRichEdit* RE_Messages = nullptr;
  TLabel* lblMessages = nullptr;
};

class LogAccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override { form = new ViewForm(nullptr); }
  void TearDown() override { form->Free(); }
  QAccessibleInterface* Log() {
    return QAccessible::queryAccessibleInterface(WidgetOf(form->RE_Messages));
  }
  ViewForm* form = nullptr;
};

TEST_F(LogAccessibleTest, AReadOnlyMultiLineTextNamedByItsLabel) {
  QAccessibleInterface* log = Log();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->role(), QAccessible::EditableText);
  EXPECT_TRUE(log->state().readOnly);
  EXPECT_TRUE(log->state().multiLine);
  EXPECT_EQ(log->text(QAccessible::Name), "Messages:");
  ASSERT_NE(log->textInterface(), nullptr);
}

TEST_F(LogAccessibleTest, TheWholeTextTheCaretAndAColourRunALine) {
  TRichEdit* edit = form->RE_Messages;
  edit->SelAttributes()->SetColor(clGreen);
  edit->Lines()->Add(u"first");
  edit->SelAttributes()->SetColor(clNavy);
  edit->Lines()->Add(u"second\r\nthird");
  QAccessibleTextInterface* text = Log()->textInterface();
  EXPECT_EQ(text->text(0, text->characterCount()), "first\nsecond\nthird\n");
  EXPECT_EQ(text->cursorPosition(), text->characterCount());
  EXPECT_EQ(text->selectionCount(), 0);
  // Colour runs, one a line, its line break included, as Qt's own text widgets name them.
  int start = 0, end = 0;
  EXPECT_TRUE(text->attributes(2, &start, &end).contains("color:rgb(0,128,0);"));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);
  EXPECT_TRUE(text->attributes(8, &start, &end).contains("color:rgb(0,0,128);"));
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 13);
}

TEST_F(LogAccessibleTest, PastTheBoundTheTextStartsWithTheNoticeAndTheCaretIsAtTheEnd) {
  TRichEdit* edit = form->RE_Messages;
  edit->SetTextBound(64 * 1024);
  edit->SetDroppedLinesNotice(u"dropped", clGreen);
  for (int n = 0; n < 3000; ++n)
    edit->Lines()->Add(String(40, static_cast<char16_t>(u'a' + n % 26)));
  QAccessibleTextInterface* text = Log()->textInterface();
  EXPECT_EQ(text->text(0, 8), "dropped\n");
  EXPECT_EQ(text->characterCount(), edit->GetTextLen() - edit->Lines()->Count());
  EXPECT_EQ(text->cursorPosition(), text->characterCount());
  int start = 0, end = 0;
  EXPECT_TRUE(text->attributes(0, &start, &end).contains("color:rgb(0,128,0);"));
  EXPECT_EQ(end, 8);
}

TEST_F(LogAccessibleTest, AScreenReaderReadsByLineWordAndCharacter) {
  form->RE_Messages->Lines()->Add(u"[10:00] <ann> hello there");
  form->RE_Messages->Lines()->Add(u"second");
  QAccessibleTextInterface* text = Log()->textInterface();
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(17, QAccessible::LineBoundary, &start, &end),
            "[10:00] <ann> hello there\n");
  EXPECT_EQ(text->textAtOffset(16, QAccessible::WordBoundary, &start, &end), "hello");
  EXPECT_EQ(start, 14);
  EXPECT_EQ(text->textAtOffset(2, QAccessible::CharBoundary, &start, &end), "0");
  EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), "second\n");
  EXPECT_EQ(text->textBeforeOffset(30, QAccessible::LineBoundary, &start, &end),
            "[10:00] <ann> hello there\n");
  // A screen reader sets the caret and a selection.
  text->setSelection(0, 8, 13);
  int from = 0, to = 0;
  text->selection(0, &from, &to);
  EXPECT_EQ(from, 8);
  EXPECT_EQ(to, 13);
  EXPECT_EQ(form->RE_Messages->SelText(), u"<ann>");
}

}  // namespace
