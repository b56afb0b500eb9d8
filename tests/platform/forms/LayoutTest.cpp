// Form descriptions: anchors after a resize, the sorted list box, the comma text of its items.
#include <QListWidget>
#include <gtest/gtest.h>

#include "TestForm.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"
#include <functional>

namespace {

// A form built from a description table instead of hand-written code; each row binds a member
// pointer to a control with its name, parent name, left, top, width, height and anchors, and Load
// fills the members below from it.
class TAnchorForm : public TForm {
 public:
  // The cbInBox row names gbBox as its parent, so its 4, 2 are inside the group box and its right
  // anchor follows the box's width, not the form's.
  explicit TAnchorForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    const TFormDescription description = {
        {.Caption = u"Anchors", .ClientWidth = 300, .ClientHeight = 200},
        {
            {&TAnchorForm::lbUsers, u"lbUsers", u"", 24, 40, 100, 136, {akLeft, akTop, akBottom}},
            {&TAnchorForm::RE_Messages, u"RE_Messages", u"", 132, 40, 144, 100, {akLeft, akTop, akRight, akBottom}},
            {&TAnchorForm::txtMessage, u"txtMessage", u"", 132, 148, 80, 28, {akLeft, akRight, akBottom}},
            {&TAnchorForm::btnSend, u"btnSend", u"", 220, 148, 56, 28, {akRight, akBottom}},
            {&TAnchorForm::lblUsers, u"lblUsers", u"", 24, 24, 88, 13, {akLeft, akTop}, u"Users: (0)", {}, -1,
             {.AutoSize = false}},
            {&TAnchorForm::gbBox, u"gbBox", u"", 24, 180, 100, 16, {akLeft, akRight, akBottom}},
            {&TAnchorForm::cbInBox, u"cbInBox", u"gbBox", 4, 2, 90, 12, {akLeft, akTop, akRight}},
        }};
    // clang-format on
    Load(description);
  }
  // Null until Load in the constructor sets it through the &TAnchorForm::lbUsers entry; the same
  // holds for each member below.
  TListBox* lbUsers = nullptr;
  TRichEdit* RE_Messages = nullptr;
  TMemo* txtMessage = nullptr;
  TBitBtn* btnSend = nullptr;
  TLabel* lblUsers = nullptr;
  TGroupBox* gbBox = nullptr;
  TCheckBox* cbInBox = nullptr;
};

// Plain bounds so a whole rectangle can be compared in one EXPECT_EQ; the defaulted == compares
// all four fields.
struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

// Lets gtest print both rectangles when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

Rect Bounds(const TControl* C) { return {C->Left(), C->Top(), C->Width(), C->Height()}; }

// One control's bounds before and after the resize; the lambda picks the control out of a freshly
// built form for each case.
struct AnchorCase {
  const char* name;
  std::function<TControl*(TAnchorForm&)> control;
  Rect designed;
  // Growing by 100 x 60 moves or stretches each anchored edge by that much, e.g. lbUsers keeps
  // left and top, so only its height goes 136 to 196.
  Rect grown;  // client area 300 x 200 made 400 x 260
};

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {};

// The form is grown before it is shown and shrunk back after, so both paths must keep the anchor
// distances and give the designed bounds again.
TEST_P(AnchorTest, KeepsTheDistancesToAnchoredEdges) {
  const AnchorCase& c = GetParam();
  auto* form = new TAnchorForm(nullptr);
  TControl* control = c.control(*form);
  EXPECT_EQ(Bounds(control), c.designed);
  form->SetClientSize(400, 260);
  EXPECT_EQ(Bounds(control), c.grown);
  form->Show();
  form->SetClientSize(300, 200);
  EXPECT_EQ(Bounds(control), c.designed);
  form->Free();
}

// Turns a pointer to any control member into the accessor AnchorCase wants; the member's type must
// convert to TControl*.
template <class C>
std::function<TControl*(TAnchorForm&)> Member(C* TAnchorForm::*m) {
  return [m](TAnchorForm& f) -> TControl* { return f.*m; };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Controls, AnchorTest,
    ::testing::Values(
        AnchorCase{"left_top_bottom", Member(&TAnchorForm::lbUsers), {24, 40, 100, 136}, {24, 40, 100, 196}},
        AnchorCase{"all_four", Member(&TAnchorForm::RE_Messages), {132, 40, 144, 100}, {132, 40, 244, 160}},
        AnchorCase{"left_right_bottom", Member(&TAnchorForm::txtMessage), {132, 148, 80, 28}, {132, 208, 180, 28}},
        AnchorCase{"right_bottom", Member(&TAnchorForm::btnSend), {220, 148, 56, 28}, {320, 208, 56, 28}},
        AnchorCase{"left_top", Member(&TAnchorForm::lblUsers), {24, 24, 88, 13}, {24, 24, 88, 13}},
        AnchorCase{"inside_group_box", Member(&TAnchorForm::cbInBox), {4, 2, 90, 12}, {4, 2, 190, 12}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FormSize, OuterSizeHoldsTheClientAreaAndMinimumHolds) {
  // Outer size is set up as a minimum, then a smaller SetBounds (100 x 50) is asked for; the
  // constraint must win and the client area must stay at least its designed 300.
  auto* form = new TAnchorForm(nullptr);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  form->Constraints()->SetMinWidth(form->Width());
  form->Constraints()->SetMinHeight(form->Height());
  form->SetBounds(form->Left(), form->Top(), 100, 50);
  form->Show();
  EXPECT_GE(form->Width(), form->Constraints()->MinWidth());
  EXPECT_GE(form->Height(), form->Constraints()->MinHeight());
  EXPECT_GE(form->ClientWidth(), 300);
  form->Free();
}

// Reads the text the QListWidget itself shows, item by item, rather than Items(), so a sort that
// only Items() knew of would fail here.
std::vector<String> Shown(TListBox* List) {
  std::vector<String> items;
  auto* widget = static_cast<QListWidget*>(WidgetOf(List));
  for (int i = 0; i < widget->count(); ++i) items.push_back(FromQString(widget->item(i)->text()));
  return items;
}

class TListForm : public TForm {
 public:
  explicit TListForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"List", .ClientWidth = 200, .ClientHeight = 200},
          {{&TListForm::lbUsers, u"lbUsers", u"", 8, 8, 180, 180, {akLeft, akTop}, u"", {u"Fixedsys", 0, 12}, 0,
            {.Sorted = true, .ItemHeight = 15}}}});
    // clang-format on
  }
  TListBox* lbUsers = nullptr;
};

// Expected order compares without case and keeps insertion order among equals: "ann" was added
// before "ANN", so it stays ahead of it.
TEST(SortedListBox, ShowsItemsCaseBlindInOrder) {
  auto* form = new TListForm(nullptr);
  for (const char16_t* name :
       {u"ann", u"Carl", u"bob", u"adam", u"Bertil", u"ANN", u"zed", u"Zack"})
    form->lbUsers->Items()->Add(name);
  const std::vector<String> expected = {u"adam", u"ann",  u"ANN",  u"Bertil",
                                        u"bob",  u"Carl", u"Zack", u"zed"};
  EXPECT_EQ(Shown(form->lbUsers), expected);
  EXPECT_EQ(form->lbUsers->Items()->Count(), 8);
  // ItemHeight 15 from the description must reach each item's size hint.
  EXPECT_EQ(static_cast<QListWidget*>(WidgetOf(form->lbUsers))->item(0)->sizeHint().height(), 15);
  form->Free();
}

// Names with a blank, a comma, quotes and a lone quote test that SetCommaText splits and unquotes
// each back into one entry.
TEST(SortedListBox, CommaTextRoundTripOfAwkwardNames) {
  auto* form = new TListForm(nullptr);
  const std::vector<String> wire = {u"zoe", u"Anna Berg", u"a,b", u"say \"hi\"", u"\"", u"Bo"};
  form->lbUsers->Items()->SetCommaText(StringsToCommaText(wire));
  // One entry per name, each exactly as it came, in the list box's own order.
  std::vector<String> sorted = wire;
  // The stable sort with ListBoxLess gives the order the sorted list box is expected to show.
  std::stable_sort(sorted.begin(), sorted.end(), ListBoxLess);
  EXPECT_EQ(Shown(form->lbUsers), sorted);
  EXPECT_EQ(form->lbUsers->Count(), 6);
  // Reading CommaText and splitting it again must give the same entries in the same order.
  const std::vector<String> back = CommaTextToStrings(form->lbUsers->Items()->CommaText());
  EXPECT_EQ(back, sorted);
  // Empty comma text clears the list rather than adding an empty entry.
  form->lbUsers->Items()->SetCommaText(u"");
  EXPECT_EQ(form->lbUsers->Count(), 0);
  form->Free();
}

// Items added while unsorted keep their order; switching Sorted on must reorder what is already
// there, "A" before "b" without regard to case.
TEST(SortedListBox, TurningSortedOnSortsWhatIsThere) {
  auto* form = new TListForm(nullptr);
  form->lbUsers->SetSorted(false);
  for (const char16_t* name : {u"c", u"A", u"b"}) form->lbUsers->Items()->Add(name);
  EXPECT_EQ(Shown(form->lbUsers), (std::vector<String>{u"c", u"A", u"b"}));
  form->lbUsers->SetSorted(true);
  EXPECT_EQ(Shown(form->lbUsers), (std::vector<String>{u"A", u"b", u"c"}));
  form->Free();
}

}  // namespace
