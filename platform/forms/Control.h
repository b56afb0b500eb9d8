#pragma once
// Controls: TControl (place, size, anchors, enabled, visible, font) and TWinControl (input
// focus, tab order, keys, and children). All of it runs on the UI thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/Component.h"
#include "forms/Font.h"
#include "forms/Keys.h"
#include "forms/Set.h"

class TWinControl;
class TForm;
struct TNativeControl;  // its Qt widgets (forms/NativeObjects.h, platform only)

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Places the control on Parent's client area (nullptr: takes it off).
  virtual void SetParent(TWinControl* Parent);
  // The form the control lies on, nullptr when none.
  TForm* ParentForm() const;

  // Position relative to the parent's client area; for a form, on the screen (outer size).
  virtual int Left() const;
  virtual int Top() const;
  virtual int Width() const;
  virtual int Height() const;
  virtual void SetBounds(int Left, int Top, int Width, int Height);
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
  // Anchored edges keep their distance to the same edge of the parent when it is resized;
  // with neither left nor right (top nor bottom) the control keeps its place and size.
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors Anchors);

  bool Enabled() const;
  virtual void SetEnabled(bool Enabled);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool Visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shown on the screen: visible, and so are all its parents.
  virtual bool Showing() const;
  TFont* Font() { return &font_; }
  String Hint() const { return hint_; }
  void SetHint(const String& Hint);

  // Painted again at once.
  void Repaint();
  // Sends a window message to the control. Handled: WM_VSCROLL (SB_TOP, SB_BOTTOM, SB_LINEUP,
  // SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN) on controls that scroll. Anything else returns 0.
  virtual std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam);

  TNotifyEvent OnClick;

  // Platform use: the Qt widgets behind the control (WidgetOf and ClientWidgetOf).
  TNativeControl& Native() const { return *native_; }
  // Platform use: re-applies the anchors after the parent's client area changed size.
  void ApplyAnchors(int ParentWidth, int ParentHeight);
  // Platform use: on the host the row names (a group box), else on the form; the row's font
  // (the host's when it names none), bounds and anchors. Then Enabled, Visible and Hint.
  void Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) override;
  void ApplyDesign(const TDesignSettings& Settings, const String& Text) override;

 protected:
  // Takes ownership of Native's widget.
  TControl(TComponent* Owner, const TNativeControl& Native);
  virtual void ApplyFont();
  // The widget's place or size was set: a control with children re-anchors them.
  virtual void BoundsChanged() {}
  void RememberAnchorOrigin();

 private:
  friend class TWinControl;
  std::unique_ptr<TNativeControl> native_;
  TWinControl* parent_ = nullptr;
  TAnchors anchors_ = {akLeft, akTop};
  TFont font_;
  String hint_;
  bool visible_ = true;
  // Place and parent size when the bounds were last set, for the anchors.
  int originLeft_ = 0, originTop_ = 0, originWidth_ = 0, originHeight_ = 0;
  int originParentWidth_ = 0, originParentHeight_ = 0;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  bool Focused() const;
  // Enabled and showing, with its parents.
  bool CanFocus() const;
  virtual void SetFocus();
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int Order);

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int Index) const { return controls_[static_cast<size_t>(Index)]; }

  // Focus moving between the controls of one form (not the window losing the focus).
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

  // Platform use: the size of the area that children are placed on.
  virtual int ClientAreaWidth() const;
  virtual int ClientAreaHeight() const;
  // Platform use: re-applies the anchors of every child.
  void ClientResized();
  // Platform use: the tab chain of the whole window this control lies on, by TabOrder; the
  // controls inside a container (a group box) come at the container's place.
  void ApplyTabOrder();
  // Platform use: a key event for this control; false when a handler set the key to 0.
  bool DispatchKeyDown(WORD& Key, TShiftState Shift);
  bool DispatchKeyUp(WORD& Key, TShiftState Shift);
  // Platform use: Enter that OnKeyDown left; true when it is taken and goes no further. A
  // control that does not take Enter itself leaves it (without modifiers) to the form's
  // default button.
  virtual bool ReturnPressed(TShiftState Shift);
  // Platform use: the row's place, then its tab order.
  void Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) override;

 protected:
  TWinControl(TComponent* Owner, const TNativeControl& Native);
  void BoundsChanged() override { ClientResized(); }

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  int tabOrder_ = -1;
};
