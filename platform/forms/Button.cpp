/*
 * Wraps a QPushButton as TButton, turning its clicked signal and Enter into Click. Click sets the
 * form's ModalResult and then raises OnClick. TBitBtn adds a glyph shown as the button's icon.
 */
#include "forms/Button.h"

#include <QPushButton>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {
QPushButton* ButtonOf(const TButton* B) { return static_cast<QPushButton*>(WidgetOf(B)); }
}  // namespace

TButton::TButton(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QPushButton)) {
  // Enter and Esc are the form's business (default and cancel buttons), not Qt's dialogs'.
  ButtonOf(this)->setAutoDefault(false);
  QObject::connect(ButtonOf(this), &QPushButton::clicked, [this] { Click(); });
}

String TButton::Caption() const { return FromQString(ButtonOf(this)->text()); }
void TButton::SetCaption(const String& Caption) { ButtonOf(this)->setText(ToQString(Caption)); }

void TButton::SetDefault(bool Default) {
  default_ = Default;
  ButtonOf(this)->setDefault(Default);  // drawn with the default frame
}

void TButton::Click() {
  if (!Enabled()) return;
  // The modal result is set before OnClick, so a handler can still change the form's ModalResult.
  if (TForm* form = ParentForm()) form->SetModalResult(modalResult_);
  if (OnClick) TForm::Guard([this] { OnClick(this); });
}

bool TButton::ReturnPressed(TShiftState Shift) {
  if (Shift.Empty()) Click();
  // Always true, so Enter on a focused button never reaches the form's default button; with
  // modifiers it is taken without a click.
  return true;
}

void TButton::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  SetCaption(Text);
  SetDefault(S.Default);
  SetCancel(S.Cancel);
  SetModalResult(S.ModalResult);
}

TBitBtn::TBitBtn(TComponent* Owner) : TButton(Owner) {}

void TBitBtn::SetGlyph(const TBitmap& Glyph) {
  glyph_ = Glyph;
  ButtonOf(this)->setIcon(QIcon(QPixmap::fromImage(ToQImage(Glyph, clFuchsia))));
  // The icon size is the glyph's own pixel size, so it is drawn unscaled.
  ButtonOf(this)->setIconSize(QSize(Glyph.Width(), Glyph.Height()));
}

void TBitBtn::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TButton::ApplyDesign(S, Text);
  if (S.Glyph) SetGlyph(*S.Glyph);
}
