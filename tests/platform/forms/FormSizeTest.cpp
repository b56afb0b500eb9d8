// The outer size of a form set before its first show, when the desktop has not yet told the frame.
#include <gtest/gtest.h>

#include <optional>

#include "TestForm.h"
#include "forms/NativeObjects.h"

namespace {

class TSizedForm : public TForm {
 public:
  explicit TSizedForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    const TFormDescription description = {
        {.Caption = u"Sized", .ClientWidth = 300, .ClientHeight = 200},
        {
            {&TSizedForm::btnOK, u"btnOK", u"", 200, 160, 80, 28, {akRight, akBottom}, u"OK"},
        }};
    // clang-format on
    Load(description);
  }
  TButton* btnOK = nullptr;
};

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.width << " x " << s.height;
}

Size OuterOf(const TForm& Form) { return {Form.Width(), Form.Height()}; }

TEST(FormSizeBeforeShow, ASizeSetBeforeTheFirstShowIsTheOuterSizeOnceShown) {
  const struct {
    const char* why;
    Size set;
  } cases[] = {
      {"larger than designed", {640, 420}},
      {"smaller than designed, no minimum", {220, 150}},
      {"wider only", {500, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto* form = new TSizedForm(nullptr);
    form->SetBounds(form->Left(), form->Top(), c.set.width, c.set.height);
    EXPECT_EQ(OuterOf(*form), c.set) << "read back before the show";
    form->Show();
    EXPECT_EQ(OuterOf(*form), c.set) << "once shown";
    // The frame is outside the client area: the client is smaller than the outer size.
    EXPECT_LT(form->ClientWidth(), c.set.width);
    EXPECT_LT(form->ClientHeight(), c.set.height);
    // The anchored button follows the client area it finally got.
    EXPECT_EQ(form->btnOK->Left() + form->btnOK->Width(), form->ClientWidth() - 20);
    EXPECT_EQ(form->btnOK->Top() + form->btnOK->Height(), form->ClientHeight() - 12);
    form->Free();
  }
}

// As the programs start: the minimum from the design size, then the size stored at the last
// exit (or the current one), shown; the size read at exit is what the next start gets.
Size StartAndExit(std::optional<Size> Stored, Size* Minimum = nullptr, int* ClientWidth = nullptr) {
  auto* form = new TSizedForm(nullptr);
  form->Constraints()->SetMinWidth(form->Width());
  form->Constraints()->SetMinHeight(form->Height());
  const Size before = Stored.value_or(OuterOf(*form));
  form->SetWidth(before.width);
  form->SetHeight(before.height);
  form->Show();
  const Size exit = OuterOf(*form);
  if (Minimum != nullptr)
    *Minimum = {form->Constraints()->MinWidth(), form->Constraints()->MinHeight()};
  if (ClientWidth != nullptr) *ClientWidth = form->ClientWidth();
  form->Free();
  return exit;
}

TEST(FormSizeBeforeShow, RestoreThenSaveKeepsTheSizeOverSeveralStarts) {
  const Size designOuter = StartAndExit(std::nullopt);
  const struct {
    const char* why;
    std::optional<Size> first;
    std::optional<Size> expected;  // none: the size without settings
  } cases[] = {
      {"no stored size", std::nullopt, std::nullopt},
      {"a stored size", Size{700, 450}, Size{700, 450}},
      {"a stored size just above the minimum", Size{designOuter.width + 1, designOuter.height + 1},
       Size{designOuter.width + 1, designOuter.height + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::optional<Size> stored = c.first;
    const Size expected = c.expected.value_or(designOuter);
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(start);
      stored = StartAndExit(stored);
      EXPECT_EQ(*stored, expected);
    }
  }
}

TEST(FormSizeBeforeShow, TheMinimumIsTheSizeTheDesignOpensWith) {
  Size minimum{};
  int clientWidth = 0;
  const Size designOuter = StartAndExit(std::nullopt, &minimum, &clientWidth);
  EXPECT_EQ(minimum, designOuter);
  EXPECT_EQ(clientWidth, 300) << "without settings the designed client area is kept";
  const struct {
    const char* why;
    Size stored;
  } cases[] = {
      {"both below", {100, 80}},
      {"width below", {120, 600}},
      {"height below", {800, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Size opened = StartAndExit(c.stored);
    EXPECT_EQ(opened.width, std::max(c.stored.width, designOuter.width));
    EXPECT_EQ(opened.height, std::max(c.stored.height, designOuter.height));
  }
  // The desktop cannot make the shown window smaller than it opened with its design size.
  auto* form = new TSizedForm(nullptr);
  form->Constraints()->SetMinWidth(form->Width());
  form->Constraints()->SetMinHeight(form->Height());
  form->Show();
  WidgetOf(form)->resize(50, 40);
  EXPECT_EQ(OuterOf(*form), designOuter);
  form->SetBounds(form->Left(), form->Top(), 60, 50);
  EXPECT_EQ(OuterOf(*form), designOuter);
  form->Free();
}

}  // namespace
