#pragma once
// A form holding one log, as both programs have it, and ways to read it back: through the
// control, and through the screen's pixels.
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "TestForm.h"
#include "forms/Forms.h"
#include "forms/LogView.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace logview_test {

class TViewForm : public TForm {
 public:
  explicit TViewForm(TComponent* Owner) : TForm(Owner) {
    // clang-format off
    Load({{.Caption = u"Log", .ClientWidth = 300, .ClientHeight = 200},
          {{&TViewForm::RE_Messages, u"RE_Messages", u"", 0, 0, 300, 200, {akLeft, akTop, akRight, akBottom}, u"",
            {u"Fixedsys", 0, 12}, 0, {.ReadOnly = true, .ScrollBars = ssVertical, .WordWrap = true}}}});
    // clang-format on
  }
  TRichEdit* RE_Messages = nullptr;
};

class LogViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TViewForm(nullptr);
    ASSERT_TRUE(ShowAndActivate(form));
  }
  void TearDown() override { form->Free(); }
  TRichEdit* log() { return form->RE_Messages; }
  TLogView* view() { return static_cast<TLogView*>(WidgetOf(log())); }
  QScrollBar* bar() { return view()->verticalScrollBar(); }
  void Add(const String& Line, TColor Color = clNavy) {
    log()->SelAttributes()->SetColor(Color);
    log()->Lines()->Add(Line);
  }
  // Rows of the viewport's pixels that hold ink of about the colour (0xRRGGBB, each part 0 or
  // 0xFF), smoothed edges included.
  int InkedRows(unsigned Rgb) {
    QApplication::processEvents();
    const QImage image = view()->viewport()->grab().toImage();
    auto near = [](int got, int want) { return want ? got > 150 : got < 110; };
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (const QRgb p = image.pixel(x, y); near(qRed(p), (Rgb >> 16) & 0xFF) &&
                                              near(qGreen(p), (Rgb >> 8) & 0xFF) &&
                                              near(qBlue(p), Rgb & 0xFF)) {
          ++rows;
          break;
        }
    return rows;
  }
  // The leftmost and rightmost pixel columns of ink of about the colour, or {-1, -1}.
  std::pair<int, int> InkColumns(unsigned Rgb) {
    const QImage image = view()->viewport()->grab().toImage();
    auto near = [](int got, int want) { return want ? got > 150 : got < 110; };
    std::pair<int, int> span{-1, -1};
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (const QRgb p = image.pixel(x, y); near(qRed(p), (Rgb >> 16) & 0xFF) &&
                                              near(qGreen(p), (Rgb >> 8) & 0xFF) &&
                                              near(qBlue(p), Rgb & 0xFF)) {
          span.first = span.first < 0 ? x : std::min(span.first, x);
          span.second = std::max(span.second, x);
        }
    return span;
  }
  // Where a pixel of the viewport lies in the text: the position a click there gives.
  std::int64_t PositionAt(QPoint Point) {
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, Point);
    return view()->Position();
  }
  int RowHeight() { return QFontMetrics(view()->font()).lineSpacing(); }
  qreal ColumnWidth() { return QFontMetricsF(view()->font()).horizontalAdvance(u'x'); }
  // Columns a row holds (the text's font is fixed-pitch).
  int Columns() { return static_cast<int>((view()->viewport()->width() - 4) / ColumnWidth()); }
  TViewForm* form = nullptr;
};

}  // namespace logview_test
