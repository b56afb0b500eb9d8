// Rules of the controls that a user meets on a real desktop: an edit's length limit stops only
// typing and pasting, a menu separator shows no text, and the controls inside a group box
// stand at the box's place in the Tab order.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

#include "TabWalk.h"
#include "TestForm.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {

QLineEdit* LineOf(TEdit* Edit) { return static_cast<QLineEdit*>(WidgetOf(Edit)); }

String Repeated(char16_t c, int n) { return String(static_cast<size_t>(n), c); }

struct LimitCase {
  const char* name;
  int limit;
  int setLength;      // the program's text first
  const char* typed;  // then typed at the end
  bool backspace;     // then one Backspace
  int lengthAfter;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class EditLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EditLimit, StopsTypingButNeverCutsTheProgramsText) {
  const LimitCase& c = GetParam();
  auto* form = new TDialogForm(nullptr);
  TEdit* edit = form->txtPassword;
  edit->SetMaxLength(c.limit);
  edit->SetText(Repeated(u'x', c.setLength));
  EXPECT_EQ(static_cast<int>(edit->Text().size()), c.setLength) << "the program's text was changed";
  QLineEdit* line = LineOf(edit);
  line->setCursorPosition(static_cast<int>(line->text().size()));
  QTest::keyClicks(line, QString::fromLatin1(c.typed));
  if (c.backspace) QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(static_cast<int>(edit->Text().size()), c.lengthAfter);
  form->Free();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EditLimit,
    ::testing::Values(LimitCase{"long_text_set_is_kept", 256, 300, "", false, 300},
                      LimitCase{"long_text_takes_no_more_typing", 256, 300, "ab", false, 300},
                      LimitCase{"long_text_can_be_shortened", 256, 300, "", true, 299},
                      LimitCase{"shortened_long_text_takes_no_more_typing", 256, 300, "a", true, 299},
                      LimitCase{"typing_stops_at_the_limit", 4, 0, "abcdef", false, 4},
                      LimitCase{"full_edit_takes_no_more", 4, 4, "a", false, 4},
                      LimitCase{"room_left_is_filled", 4, 2, "abc", false, 4},
                      LimitCase{"no_limit", 0, 5000, "abc", false, 5003}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(EditLimit, APasteIsCutToTheRoomLeft) {
  auto* form = new TDialogForm(nullptr);
  TEdit* edit = form->txtPassword;
  edit->SetMaxLength(6);
  edit->SetText(u"abcd");
  QLineEdit* line = LineOf(edit);
  line->setCursorPosition(2);
  line->insert(QStringLiteral("123456"));  // as a paste does
  EXPECT_EQ(edit->Text(), u"ab12cd");
  form->Free();
}

class TMenuForm : public TForm {
 public:
  explicit TMenuForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Menu", .ClientWidth = 200, .ClientHeight = 100},
          {
              {&TMenuForm::mnuMain, u"mnuMain"},
              {&TMenuForm::mnuFile, u"mnuFile", u"mnuMain", 0, 0, 0, 0, {}, u"&File"},
              {&TMenuForm::mnuFirst, u"mnuFirst", u"mnuFile", 0, 0, 0, 0, {}, u"&First"},
              {&TMenuForm::mnuBreak, u"mnuBreak", u"mnuFile", 0, 0, 0, 0, {}, u"-"},
              {&TMenuForm::mnuLast, u"mnuLast", u"mnuFile", 0, 0, 0, 0, {}, u"&Last"},
          }});
    // clang-format on
  }
  TMainMenu* mnuMain = nullptr;
  TMenuItem* mnuFile = nullptr;
  TMenuItem* mnuFirst = nullptr;
  TMenuItem* mnuBreak = nullptr;
  TMenuItem* mnuLast = nullptr;
};

TEST(MenuSeparator, IsALineWithoutText) {
  auto* form = new TMenuForm(nullptr);
  const QList<QAction*> actions = SubMenuOf(form->mnuFile)->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_FALSE(actions[0]->isSeparator());
  EXPECT_EQ(actions[0]->text(), QStringLiteral("&First"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[1]->text().isEmpty())
      << "a separator showing \"" << actions[1]->text().toStdString() << "\"";
  EXPECT_TRUE(form->mnuBreak->IsLine());
  // A caption set later follows the same rule both ways.
  form->mnuBreak->SetCaption(u"&Middle");
  EXPECT_FALSE(actions[1]->isSeparator());
  EXPECT_EQ(actions[1]->text(), QStringLiteral("&Middle"));
  form->mnuBreak->SetCaption(u"-");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[1]->text().isEmpty());
  form->Free();
}

// Two boxes between the edits and the buttons, the way the client's options dialog has them;
// the rows are declared out of tab order, as there.
class TBoxesForm : public TForm {
 public:
  explicit TBoxesForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Boxes", .ClientWidth = 300, .ClientHeight = 240, .BorderStyle = bsSingle},
          {
              {&TBoxesForm::txtFirst, u"txtFirst", u"", 8, 8, 200, 23, {akLeft, akTop}, u"", {}, 0},
              {&TBoxesForm::btnOK, u"btnOK", u"", 8, 200, 80, 28, {akLeft, akTop}, u"OK", {}, 3},
              {&TBoxesForm::btnCancel, u"btnCancel", u"", 100, 200, 80, 28, {akLeft, akTop}, u"Cancel", {}, 4},
              {&TBoxesForm::gbOne, u"gbOne", u"", 8, 40, 120, 70, {akLeft, akTop}, u"One", {}, 1},
              {&TBoxesForm::cbOneB, u"cbOneB", u"gbOne", 8, 40, 100, 17, {akLeft, akTop}, u"B", {}, 1},
              {&TBoxesForm::cbOneA, u"cbOneA", u"gbOne", 8, 16, 100, 17, {akLeft, akTop}, u"A", {}, 0},
              {&TBoxesForm::gbTwo, u"gbTwo", u"", 140, 40, 120, 70, {akLeft, akTop}, u"Two", {}, 2},
              {&TBoxesForm::cbTwoA, u"cbTwoA", u"gbTwo", 8, 16, 100, 17, {akLeft, akTop}, u"A", {}, 0},
          }});
    // clang-format on
  }
  TEdit* txtFirst = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TGroupBox* gbOne = nullptr;
  TCheckBox* cbOneA = nullptr;
  TCheckBox* cbOneB = nullptr;
  TGroupBox* gbTwo = nullptr;
  TCheckBox* cbTwoA = nullptr;
};

TEST(TabOrder, TheControlsOfAGroupBoxStandAtTheBoxsPlace) {
  auto* form = new TBoxesForm(nullptr);
  const std::vector<std::string> expected = {"txtFirst", "cbOneA",    "cbOneB",  "cbTwoA",
                                             "btnOK",    "btnCancel", "txtFirst"};
  EXPECT_EQ(TabWalk(*form, form->txtFirst, 6), expected);
  // A tab order changed later keeps the boxes' controls together.
  form->gbOne->SetTabOrder(5);
  EXPECT_EQ(TabWalk(*form, form->txtFirst, 6),
            (std::vector<std::string>{"txtFirst", "cbTwoA", "btnOK", "btnCancel", "cbOneA",
                                      "cbOneB", "txtFirst"}));
  form->Free();
}

}  // namespace
