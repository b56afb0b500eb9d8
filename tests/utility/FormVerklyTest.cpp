// Shades of colours, etched lines read back from the painted form, and DoEvents.
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "FormVerkly.h"
#include "forms/Forms.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {

struct ShadeCase {
  TColor color;
  int amount;
  TColor lighter;
  TColor darker;
};

TEST(Shades, LighterAndDarkerClampEachPart) {
  // Each part moves by Amount and is held to 0..255: 240+40 gives 255, and 10-20 gives 0. A
  // negative amount swaps the directions, so 100 with -40 gives 60 lighter and 140 darker.
  const ShadeCase cases[] = {
      {RGBColor(240, 240, 240), 40, RGBColor(255, 255, 255), RGBColor(200, 200, 200)},
      {RGBColor(212, 208, 200), 40, RGBColor(252, 248, 240), RGBColor(172, 168, 160)},
      {RGBColor(10, 128, 250), 20, RGBColor(30, 148, 255), RGBColor(0, 108, 230)},
      {RGBColor(1, 2, 3), 0, RGBColor(1, 2, 3), RGBColor(1, 2, 3)},
      {RGBColor(100, 100, 100), -40, RGBColor(60, 60, 60), RGBColor(140, 140, 140)},
      {clNavy, 40, RGBColor(40, 40, 168), RGBColor(0, 0, 88)},
  };
  for (const ShadeCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::hex << "colour 0x" << c.color << std::dec << " amount " << c.amount);
    EXPECT_EQ(LighterColor(c.color, c.amount), c.lighter);
    EXPECT_EQ(DarkerColor(c.color, c.amount), c.darker);
  }
}

TEST(Shades, SystemColoursAreResolvedAndTheTopByteCleared) {
  const TColor face = ColorToRGB(clBtnFace);
  // A system colour resolved to RGB has no top byte. The checks below show that the shades work on
  // that resolved value.
  ASSERT_EQ(static_cast<uint32_t>(face) >> 24, 0u);
  EXPECT_EQ(LighterColor(clBtnFace, 40), LighterColor(face, 40));
  EXPECT_EQ(DarkerColor(clBtnFace, 40), DarkerColor(face, 40));
  EXPECT_EQ(static_cast<uint32_t>(LighterColor(clBtnFace, 40)) >> 24, 0u);
  // Even with amount 0 a system colour comes back resolved: the RGB value, not the system
  // constant.
  EXPECT_EQ(LighterColor(clBtnFace, 0), face);
  EXPECT_EQ(DarkerColor(clWindowText, 0), ColorToRGB(clWindowText));
}

TEST(Shades, PartsAreShiftedNotMasked) {
  const TColor c = RGBColor(0x12, 0x34, 0x56);
  // Each getter shifts right and keeps every bit above its part. From 0x563412 red is the whole
  // value, green drops one byte and blue drops two.
  EXPECT_EQ(RedOf(c), 0x563412);
  EXPECT_EQ(GreenOf(c), 0x5634);
  EXPECT_EQ(BlueOf(c), 0x56);
  // A system colour is resolved before the shift, so RedOf gives its whole RGB value.
  EXPECT_EQ(RedOf(clBtnFace), ColorToRGB(clBtnFace));
}

// A grey 100 by 100 form whose OnPaint calls whatever paint holds at that moment. A test sets
// paint before Show, so its drawing happens inside a real paint.
class TPaintForm : public TForm {
 public:
  explicit TPaintForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Paint", .ClientWidth = 100, .ClientHeight = 100, .Color = RGBColor(200, 200, 200)}, {}});
    // clang-format on
    OnPaint = [this](TObject*) { paint(); };
  }
  std::function<void()> paint = [] {};
};

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  bool horizontal;
};

class EtchedLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(EtchedLineTest, DarkThenLightBesideItWithoutTheEndPoint) {
  const LineCase& c = GetParam();
  const TColor light = RGBColor(250, 250, 250), dark = RGBColor(60, 60, 60);
  auto* form = new TPaintForm(nullptr);
  form->paint = [&] { DrawEtchedLine(form, c.x1, c.y1, c.x2, c.y2, c.horizontal, light, dark); };
  form->Show();
  // grab renders the client widget into an image, running the paint handler, and the image is then
  // read back pixel by pixel.
  const QImage image = ClientWidgetOf(form)->grab().toImage();
  const TColor background = RGBColor(200, 200, 200);
  // Every pixel is checked. Only the dark line on y1 (or x1) and the light line one below it (or
  // right of it) differ from the grey, each running from x1 up to but not including x2. In the
  // horizontal case that is x 10..49 on rows 20 and 21.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      TColor expected = background;
      if (c.horizontal) {
        if (x >= c.x1 && x < c.x2 && y == c.y1) expected = dark;
        if (x >= c.x1 && x < c.x2 && y == c.y1 + 1) expected = light;
      } else {
        if (y >= c.y1 && y < c.y2 && x == c.x1) expected = dark;
        if (y >= c.y1 && y < c.y2 && x == c.x1 + 1) expected = light;
      }
      // ASSERT stops at the first wrong pixel, so a broken line gives one message rather than
      // thousands.
      ASSERT_EQ(FromQColor(image.pixelColor(x, y)), expected) << "at " << x << ", " << y;
    }
  }
  // The pen keeps the light colour and rests at the light line's end.
  EXPECT_EQ(form->Canvas()->Pen()->Color(), light);
  // The pen ends at the far end of the light line: (50, 21) for the horizontal case and (11, 60)
  // for the vertical one.
  const TPoint end = c.horizontal ? TPoint{c.x2, c.y2 + 1} : TPoint{c.x2 + 1, c.y2};
  EXPECT_EQ(form->Canvas()->PenPos(), end);
  // The form was made with no owner, so it is freed here.
  form->Free();
}

INSTANTIATE_TEST_SUITE_P(Lines, EtchedLineTest,
                         ::testing::Values(LineCase{"horizontal", 10, 20, 50, 20, true},
                                           LineCase{"vertical", 10, 20, 10, 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BevelLine, UsesTheFormsOwnColour) {
  auto* form = new TPaintForm(nullptr);
  // Amount 40 shades the form's grey 200. The start pixel is darker at 160, the row below at the
  // last pixel x 89 is lighter at 240, and x 90 keeps the grey because the end point is not drawn.
  form->paint = [&] { DrawBevelLine(form, 24, 68, 90, 68, true, 40); };
  form->Show();
  const QImage image = ClientWidgetOf(form)->grab().toImage();
  EXPECT_EQ(FromQColor(image.pixelColor(24, 68)), RGBColor(160, 160, 160));
  EXPECT_EQ(FromQColor(image.pixelColor(89, 69)), RGBColor(240, 240, 240));
  EXPECT_EQ(FromQColor(image.pixelColor(90, 68)), RGBColor(200, 200, 200));
  form->Free();
}

TEST(Canvas, DrawingOutsideAPaintIsAnError) {
  auto* form = new TPaintForm(nullptr);
  // No paint is running here because the form was never shown, so the drawing must throw.
  EXPECT_THROW(DrawEtchedLine(form, 0, 0, 10, 0, true, clWhite, clBlack), EInvalidOperation);
  form->Free();
}

TEST(DoEvents, RunsWhatWaitsAndReturnsWhenNothingDoes) {
  int ran = 0;
  // A queued call runs only when events are processed, so ran must be 1 once DoEvents returns.
  TThread::Queue([&] { ++ran; });
  DoEvents();
  EXPECT_EQ(ran, 1);
  QElapsedTimer clock;
  clock.start();
  // The second call finds nothing waiting and must return within 1,000 ms rather than block.
  DoEvents();
  EXPECT_LT(clock.elapsed(), 1000);
}

}  // namespace
