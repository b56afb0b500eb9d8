#pragma once
// Raises OnTimer every Interval milliseconds while enabled. Enabling a running timer changes
// nothing. UI thread only.
#include <memory>

#include "forms/Component.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* Owner);
  ~TTimer() override;
  int Interval() const { return interval_; }
  void SetInterval(int Milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Enabled);
  // Platform use: the design text and settings of its row in a form description.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

  TNotifyEvent OnTimer;

 private:
  struct TNative;  // the Qt timer (Timer.cpp)
  void Apply();
  std::unique_ptr<TNative> native_;
  int interval_ = 1000;
  bool enabled_ = true;
};
