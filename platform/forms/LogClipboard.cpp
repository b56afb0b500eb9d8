/*
 * Clipboard data for a span of log positions builds its text only when first asked, through the
 * view's TextOf, then keeps it; Settle builds it at once, unless the span is longer than Limit.
 */
#include "forms/LogClipboard.h"

#include "forms/LogView.h"

namespace {
const QString kPlainText = QStringLiteral("text/plain");
}

TLogClipboardData::TLogClipboardData(TLogView* View, std::int64_t From, std::int64_t To)
    : view_(View), from_(From), to_(To) {}

QStringList TLogClipboardData::formats() const { return {kPlainText}; }

bool TLogClipboardData::hasFormat(const QString& MimeType) const { return MimeType == kPlainText; }

const QString& TLogClipboardData::Text() const {
  if (!built_) {
    if (view_) text_ = view_->TextOf(from_, to_);
    built_ = true;
  }
  return text_;
}

void TLogClipboardData::Settle(std::int64_t Limit) {
  if (built_) return;
  // Without a view, Text() stores the empty string: 0 to 20 MiB against a 16 MiB limit gives
  // nothing.
  if (to_ - from_ > Limit) view_ = nullptr;
  Text();
}

QVariant TLogClipboardData::retrieveData(const QString& MimeType, QMetaType Type) const {
  if (MimeType != kPlainText) return {};
  // Byte-array requests get UTF-8.
  if (Type.id() == QMetaType::QByteArray) return Text().toUtf8();
  return Text();
}
