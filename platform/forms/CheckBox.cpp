/*
 * Wraps a QCheckBox as TCheckBox; its toggled signal raises OnClick, so user clicks and SetChecked
 * both reach the handler.
 */
#include "forms/CheckBox.h"

#include <QCheckBox>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {
QCheckBox* BoxOf(const TCheckBox* C) { return static_cast<QCheckBox*>(WidgetOf(C)); }
}  // namespace

TCheckBox::TCheckBox(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QCheckBox)) {
  // Qt emits toggled only when the state actually changes, so setting the same state raises
  // nothing.
  QObject::connect(BoxOf(this), &QCheckBox::toggled, [this](bool) {
    if (OnClick) TForm::Guard([this] { OnClick(this); });
  });
}

String TCheckBox::Caption() const { return FromQString(BoxOf(this)->text()); }
void TCheckBox::SetCaption(const String& Caption) { BoxOf(this)->setText(ToQString(Caption)); }
bool TCheckBox::Checked() const { return BoxOf(this)->isChecked(); }
void TCheckBox::SetChecked(bool Checked) { BoxOf(this)->setChecked(Checked); }

void TCheckBox::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  SetCaption(Text);
  // Checked is applied only when the row sets it.
  if (S.Checked) SetChecked(*S.Checked);
}
