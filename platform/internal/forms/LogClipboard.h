#pragma once
// What a log view puts on the clipboard or the primary selection: a range of its text, built
// only when a program asks for it, so that copying even the whole log costs nothing up front.
// When the view is about to drop text, or goes away, it settles the range into plain text.
// UI thread only.
#include <QMimeData>
#include <QPointer>
#include <cstdint>

class TLogView;

class TLogClipboardData : public QMimeData {
 public:
  TLogClipboardData(TLogView* View, std::int64_t From, std::int64_t To);
  QStringList formats() const override;
  bool hasFormat(const QString& MimeType) const override;
  // Builds the text now (at most Limit code units; a longer range is given up and empty).
  void Settle(std::int64_t Limit);

 protected:
  QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

 private:
  const QString& Text() const;
  QPointer<TLogView> view_;
  std::int64_t from_, to_;
  mutable bool built_ = false;
  mutable QString text_;
};
