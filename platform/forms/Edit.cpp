#include "forms/Edit.h"

#include <QLineEdit>
#include <QValidator>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

namespace {

QLineEdit* EditOf(const TEdit* E) { return static_cast<QLineEdit*>(WidgetOf(E)); }

// The length limit stops typing and pasting only: a text the program sets is kept whole, and
// a text longer than the limit may still be shortened. Qt's own maximum length would cut the
// program's text, so the edit's Qt limit stays off and this validator holds the limit.
class LengthLimit : public QValidator {
 public:
  explicit LengthLimit(QObject* Parent) : QValidator(Parent) {}
  int limit = 0;             // 0: none
  qsizetype lastLength = 0;  // the length of the text before the change being validated
  bool programText = false;  // SetText is running: the text is taken as it is

  State validate(QString& Input, int& Pos) const override {
    if (programText || limit <= 0) return Acceptable;
    const qsizetype allowed = std::max<qsizetype>(limit, lastLength);
    const qsizetype excess = Input.size() - allowed;
    if (excess <= 0) return Acceptable;
    // What was just typed or pasted ends at the caret: keep as much of it as fits.
    if (Pos < excess) return Invalid;
    Input.remove(Pos - excess, excess);
    Pos -= static_cast<int>(excess);
    return Acceptable;
  }
};

LengthLimit* LimitOf(const TEdit* E) {
  return static_cast<LengthLimit*>(const_cast<QValidator*>(EditOf(E)->validator()));
}

}  // namespace

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner, TNativeControl(new QLineEdit)) {
  QLineEdit* edit = EditOf(this);
  auto* limit = new LengthLimit(edit);
  edit->setValidator(limit);
  QObject::connect(edit, &QLineEdit::textChanged, [this, limit](const QString& Text) {
    limit->lastLength = Text.size();
    if (OnChange) TForm::Guard([this] { OnChange(this); });
  });
}

String TEdit::Text() const { return FromQString(EditOf(this)->text()); }

void TEdit::SetText(const String& Text) {
  LengthLimit* limit = LimitOf(this);
  limit->programText = true;
  EditOf(this)->setText(ToQString(Text));
  limit->programText = false;
  limit->lastLength = EditOf(this)->text().size();
}

void TEdit::SetMaxLength(int MaxLength) {
  maxLength_ = MaxLength;
  LimitOf(this)->limit = MaxLength;
}

void TEdit::SetPasswordChar(char16_t Char) {
  passwordChar_ = Char;
  if (Char == 0) {
    EditOf(this)->setEchoMode(QLineEdit::Normal);
    EditOf(this)->setStyleSheet(QString());
  } else {
    EditOf(this)->setEchoMode(QLineEdit::Password);
    EditOf(this)->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(Char)));
  }
}

bool TEdit::ReadOnly() const { return EditOf(this)->isReadOnly(); }
void TEdit::SetReadOnly(bool ReadOnly) { EditOf(this)->setReadOnly(ReadOnly); }
void TEdit::SelectAll() { EditOf(this)->selectAll(); }

void TEdit::ApplyDesign(const TDesignSettings& S, const String& Text) {
  TWinControl::ApplyDesign(S, Text);
  if (S.ReadOnly) SetReadOnly(*S.ReadOnly);
  if (S.MaxLength) SetMaxLength(*S.MaxLength);
  if (S.PasswordChar != 0) SetPasswordChar(S.PasswordChar);
  SetText(Text);
}
