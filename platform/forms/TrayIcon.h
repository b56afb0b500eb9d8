#pragma once
// The icon in the desktop's notification area. OnDblClick runs once per double click on
// every kind of tray (see TrayActivationIsDoubleClick).
#include <memory>

#include "forms/Component.h"

class TImageList;

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* Owner);
  ~TTrayIcon() override;
  bool Visible() const { return visible_; }
  void SetVisible(bool Visible);
  String Hint() const { return hint_; }
  void SetHint(const String& Hint);
  TImageList* Icons() const { return icons_; }
  void SetIcons(TImageList* Icons);
  int IconIndex() const { return iconIndex_; }
  // Setting the index it has changes nothing.
  void SetIconIndex(int Index);

  TNotifyEvent OnDblClick;

  // Platform use: what the user did to the icon, as Qt reports it.
  void Activated(int QtReason);
  // Platform use: Images names an image list of the same owner.
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 private:
  struct TNative;  // the Qt tray icon (TrayIcon.cpp)
  void ApplyIcon();
  std::unique_ptr<TNative> native_;
  TImageList* icons_ = nullptr;
  String hint_;
  int iconIndex_ = 0;
  bool visible_ = false;
};

// Qt's ways of reporting an activation of a tray icon.
enum class TTrayActivation { Unknown, Context, DoubleClick, Trigger, MiddleClick };
// Whether an activation is the user's double click: Qt's double click always; Qt's single
// activation only where the icon is served through the desktop's D-Bus notifier protocol,
// which never reports a double click (the icon's geometry is empty there).
bool TrayActivationIsDoubleClick(TTrayActivation Activation, bool IconGeometryEmpty);
