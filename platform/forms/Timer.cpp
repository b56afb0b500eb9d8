#include "forms/Timer.h"

#include <QTimer>

#include "forms/Form.h"
#include "forms/FormDescription.h"

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), timer_(new QTimer) {
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, [this] {
    if (OnTimer) TForm::Guard([this] { OnTimer(this); });
  });
  Apply();
}

TTimer::~TTimer() { delete timer_; }

void TTimer::SetInterval(int Milliseconds) {
  if (interval_ == Milliseconds) return;
  interval_ = Milliseconds;
  Apply();
}

void TTimer::SetEnabled(bool Enabled) {
  if (enabled_ == Enabled) return;
  enabled_ = Enabled;
  Apply();
}

void TTimer::Apply() {
  timer_->stop();
  if (enabled_ && interval_ > 0) timer_->start(interval_);
}

void TTimer::ApplyDesign(const TDesignSettings& S, const String&) {
  if (S.Interval) SetInterval(*S.Interval);
  if (S.Enabled) SetEnabled(*S.Enabled);
}
