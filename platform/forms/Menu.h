#pragma once
// The form's menu bar. Captions mark their accelerator with "&"; the caption "-" is a
// separator. A short-cut clicks its item while the form is active.
#include <memory>
#include <vector>

#include "forms/Component.h"
#include "forms/Keys.h"

class TForm;
struct TNativeMenuItem;  // its Qt objects (forms/NativeObjects.h, platform only)

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* Owner);
  ~TMenuItem() override;
  String Caption() const { return caption_; }
  void SetCaption(const String& Caption);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut ShortCut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool Visible);
  bool IsLine() const { return caption_ == u"-"; }
  // Appends Item as the last entry under this item.
  void Add(TMenuItem* Item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int Index) const { return items_[static_cast<size_t>(Index)]; }
  // What choosing the item does: raises OnClick.
  void Click();

  TNotifyEvent OnClick;

  // Platform use: the Qt objects behind the item (ActionOf and SubMenuOf).
  TNativeMenuItem& Native() const { return *native_; }
  // The last entry under the main menu or the item the row names.
  void Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) override;
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 private:
  void Rebuild();
  void Update();
  String caption_;
  TShortCut shortCut_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::unique_ptr<TNativeMenuItem> native_;
};

// Its Items() are the menus of the bar. The form that owns it shows it.
class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* Owner);
  ~TMainMenu() override;
  TMenuItem* Items() { return items_.get(); }

 private:
  std::unique_ptr<TMenuItem> items_;
};
