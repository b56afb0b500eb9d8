/*
 * Wraps a QGroupBox whose title is the caption. In a form description, the row's text becomes the
 * caption after the base control settings are applied.
 */
#include "forms/GroupBox.h"

#include <QGroupBox>

#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {
QGroupBox* BoxOf(const TGroupBox* G) { return static_cast<QGroupBox*>(WidgetOf(G)); }
}  // namespace

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QGroupBox)) {
  // With no focus policy, the box itself never takes focus, so only its controls do.
  WidgetOf(this)->setFocusPolicy(Qt::NoFocus);
}

String TGroupBox::Caption() const { return FromQString(BoxOf(this)->title()); }
void TGroupBox::SetCaption(const String& Caption) { BoxOf(this)->setTitle(ToQString(Caption)); }

void TGroupBox::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  SetCaption(Text);
}
