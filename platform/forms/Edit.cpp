#include "forms/Edit.h"

#include <QLineEdit>

#include "forms/Form.h"
#include "forms/Native.h"

namespace {
QLineEdit* EditOf(const TEdit* E) { return static_cast<QLineEdit*>(E->Widget()); }
constexpr int kNoLimit = 1 << 30;
}  // namespace

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner, new QLineEdit) {
  EditOf(this)->setMaxLength(kNoLimit);
  QObject::connect(EditOf(this), &QLineEdit::textChanged, [this](const QString&) {
    if (OnChange) TForm::Guard([this] { OnChange(this); });
  });
}

String TEdit::Text() const { return FromQString(EditOf(this)->text()); }
void TEdit::SetText(const String& Text) { EditOf(this)->setText(ToQString(Text)); }

void TEdit::SetMaxLength(int MaxLength) {
  maxLength_ = MaxLength;
  EditOf(this)->setMaxLength(MaxLength > 0 ? MaxLength : kNoLimit);
}

void TEdit::SetPasswordChar(char16_t Char) {
  passwordChar_ = Char;
  if (Char == 0) {
    EditOf(this)->setEchoMode(QLineEdit::Normal);
    EditOf(this)->setStyleSheet(QString());
  } else {
    EditOf(this)->setEchoMode(QLineEdit::Password);
    EditOf(this)->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(Char)));
  }
}

bool TEdit::ReadOnly() const { return EditOf(this)->isReadOnly(); }
void TEdit::SetReadOnly(bool ReadOnly) { EditOf(this)->setReadOnly(ReadOnly); }
void TEdit::SelectAll() { EditOf(this)->selectAll(); }
