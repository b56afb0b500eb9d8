/*
 * Backs TTrayIcon with a Qt tray icon: setters store each property and push it to Qt, icons come
 * from an image list by index, and Qt's activations are mapped to TTrayActivation and turned into
 * OnDblClick, run through TForm::Guard.
 */
#include "forms/TrayIcon.h"

#include <QSystemTrayIcon>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/ImageList.h"
#include "forms/Native.h"

bool TrayActivationIsDoubleClick(TTrayActivation Activation, bool IconGeometryEmpty) {
  switch (Activation) {
    case TTrayActivation::DoubleClick: return true;
    // For example, Trigger with an empty geometry yields true, while Trigger with a non-empty
    // geometry yields false, so there Qt's own DoubleClick report is the only one that counts.
    case TTrayActivation::Trigger: return IconGeometryEmpty;
    default: return false;
  }
}

struct TTrayIcon::TNative {
  QSystemTrayIcon Icon;
};

TTrayIcon::TTrayIcon(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<TNative>()) {
  QObject::connect(
      &native_->Icon, &QSystemTrayIcon::activated,
      [this](QSystemTrayIcon::ActivationReason reason) { Activated(static_cast<int>(reason)); });
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetVisible(bool Visible) {
  visible_ = Visible;
  native_->Icon.setVisible(Visible);
}

void TTrayIcon::SetHint(const String& Hint) {
  hint_ = Hint;
  native_->Icon.setToolTip(ToQString(Hint));
}

void TTrayIcon::SetIcons(TImageList* Icons) {
  icons_ = Icons;
  ApplyIcon();
}

void TTrayIcon::SetIconIndex(int Index) {
  // Also reapplies while no icon is set yet, so an index whose bitmap was not available before is
  // tried again.
  if (iconIndex_ == Index && !native_->Icon.icon().isNull()) return;
  iconIndex_ = Index;
  ApplyIcon();
}

void TTrayIcon::ApplyIcon() {
  if (icons_ == nullptr) return;
  const TBitmap image = icons_->GetBitmap(iconIndex_);
  // An empty bitmap leaves the icon already shown unchanged.
  if (image.Empty()) return;
  native_->Icon.setIcon(QIcon(QPixmap::fromImage(ToQImage(image))));
}

void TTrayIcon::ApplyDesign(const TDesignSettings& S, const String&) {
  if (!S.Hint.empty()) SetHint(S.Hint);
  if (!S.Images.empty()) {
    if (auto* images = dynamic_cast<TImageList*>(Owner()->FindComponent(S.Images)))
      SetIcons(images);
  }
  // Runs even without an Images entry, so a list set earlier by the program gets its icon applied.
  SetIconIndex(S.ImageIndex);
  if (S.Visible) SetVisible(*S.Visible);
}

void TTrayIcon::Activated(int QtReason) {
  TTrayActivation activation = TTrayActivation::Unknown;
  switch (static_cast<QSystemTrayIcon::ActivationReason>(QtReason)) {
    case QSystemTrayIcon::Context: activation = TTrayActivation::Context; break;
    case QSystemTrayIcon::DoubleClick: activation = TTrayActivation::DoubleClick; break;
    case QSystemTrayIcon::Trigger: activation = TTrayActivation::Trigger; break;
    case QSystemTrayIcon::MiddleClick: activation = TTrayActivation::MiddleClick; break;
    default: break;
  }
  if (TrayActivationIsDoubleClick(activation, native_->Icon.geometry().isEmpty()) && OnDblClick)
    TForm::Guard([this] { OnDblClick(this); });
}
