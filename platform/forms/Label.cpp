/*
 * Wraps a QLabel that shows plain text aligned to the top left. Every change of caption or
 * AutoSize refits the width to the text, while the designed height stays.
 */
#include "forms/Label.h"

#include <QLabel>

#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {
QLabel* LabelOf(const TControl* C) { return static_cast<QLabel*>(WidgetOf(C)); }
}  // namespace

TLabel::TLabel(TComponent* Owner) : TControl(Owner, TNativeControl(new QLabel)) {
  // With plain text format, a caption containing markup characters shows them literally.
  LabelOf(this)->setTextFormat(Qt::PlainText);
  LabelOf(this)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const String& Caption) {
  caption_ = Caption;
  LabelOf(this)->setText(ToQString(Caption));
  Fit();
}

void TLabel::SetAutoSize(bool AutoSize) {
  autoSize_ = AutoSize;
  Fit();
}

void TLabel::SetFocusControl(TControl* Control) {
  // Passing null clears the buddy.
  LabelOf(this)->setBuddy(Control ? WidgetOf(Control) : nullptr);
}

void TLabel::Fit() {
  if (!autoSize_) return;
  // The width follows the caption; the designed height stays.
  const int width = LabelOf(this)->sizeHint().width();
  WidgetOf(this)->resize(width, WidgetOf(this)->height());
  // The fitted size is recorded as the anchor origin, so later anchor moves start from the width
  // the caption gave.
  RememberAnchorOrigin();
}

void TLabel::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TControl::ApplyDesign(S, Text);
  // AutoSize is applied before the caption, so SetCaption fits the width under the designed
  // setting. When AutoSize is unset, it stays true.
  if (S.AutoSize) SetAutoSize(*S.AutoSize);
  SetCaption(Text);
}
