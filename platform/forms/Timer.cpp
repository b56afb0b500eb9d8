/*
 * Drives a precise Qt timer whose timeouts call OnTimer through TForm::Guard; every setter change
 * goes through Apply, which runs the timer only while enabled with a positive interval.
 */
#include "forms/Timer.h"

#include <QTimer>

#include "forms/Form.h"
#include "forms/FormDescription.h"

struct TTimer::TNative {
  QTimer Timer;
};

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<TNative>()) {
  native_->Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&native_->Timer, &QTimer::timeout, [this] {
    if (OnTimer) TForm::Guard([this] { OnTimer(this); });
  });
  Apply();
}

TTimer::~TTimer() = default;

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

// Stopping first restarts the count on each change; an interval of 0 or less leaves it stopped.
void TTimer::Apply() {
  native_->Timer.stop();
  if (enabled_ && interval_ > 0) native_->Timer.start(interval_);
}

void TTimer::ApplyDesign(const TDesignSettings& S, const String&) {
  if (S.Interval) SetInterval(*S.Interval);
  if (S.Enabled) SetEnabled(*S.Enabled);
}
