/*
 * Ties TControl and TWinControl to Qt widgets. Each control owns its widget, and a TWinControl's
 * controls_ list mirrors the Qt parenting that SetParent sets up. Bounds are remembered as an
 * anchor origin, which ApplyAnchors uses whenever the parent's ClientResized runs.
 * ControlEventFilter routes focus, key and resize events from each TWinControl's widget to the
 * control and its form. The tab chain is rebuilt for the whole window each time a TabOrder
 * changes.
 */
#include "forms/Control.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "forms/Form.h"
#include "forms/FormDescription.h"
#include "forms/FormWindow.h"
#include "forms/Messages.h"
#include "forms/Native.h"
#include "forms/NativeObjects.h"

TControl::TControl(TComponent* Owner, const TNativeControl& Native)
    : TComponent(Owner), native_(std::make_unique<TNativeControl>(Native)) {
  font_.OnChange = [this] { ApplyFont(); };
  // The widget stays hidden until SetParent shows it according to visible_.
  native_->Widget->hide();
}

TControl::~TControl() {
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  delete native_->Widget;
}

void TControl::SetParent(TWinControl* Parent) {
  if (parent_ == Parent) return;
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = Parent;
  // Qt's setParent hides the widget, so the geometry is carried across it and visibility comes
  // from visible_.
  const QRect geometry = WidgetOf(this)->geometry();
  WidgetOf(this)->setParent(Parent != nullptr ? ClientWidgetOf(Parent) : nullptr);
  WidgetOf(this)->setGeometry(geometry);
  if (Parent != nullptr) {
    Parent->controls_.push_back(this);
    WidgetOf(this)->setVisible(visible_);
  } else {
    WidgetOf(this)->hide();
  }
  // The origin is now measured against the new parent's client area.
  RememberAnchorOrigin();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // For a form this is the form itself; a chain whose top is not a form gives nullptr.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

int TControl::Left() const { return WidgetOf(this)->x(); }
int TControl::Top() const { return WidgetOf(this)->y(); }
int TControl::Width() const { return WidgetOf(this)->width(); }
int TControl::Height() const { return WidgetOf(this)->height(); }

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  WidgetOf(this)->setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
  // Later parent resizes are measured from these bounds; BoundsChanged lets a container re-anchor
  // its own children.
  RememberAnchorOrigin();
  BoundsChanged();
}

void TControl::SetAnchors(TAnchors Anchors) {
  anchors_ = Anchors;
  RememberAnchorOrigin();
}

void TControl::RememberAnchorOrigin() {
  originLeft_ = WidgetOf(this)->x();
  originTop_ = WidgetOf(this)->y();
  originWidth_ = WidgetOf(this)->width();
  originHeight_ = WidgetOf(this)->height();
  originParentWidth_ = parent_ != nullptr ? parent_->ClientAreaWidth() : 0;
  originParentHeight_ = parent_ != nullptr ? parent_->ClientAreaHeight() : 0;
}

void TControl::ApplyAnchors(int ParentWidth, int ParentHeight) {
  int left = originLeft_, top = originTop_, width = originWidth_, height = originHeight_;
  // The result is always computed from the origin, so repeated resizes do not add up. Example:
  // origin left 10, width 100, parent width 300, now 400, so dw = 100. Anchored left and right
  // gives width 200, right only gives left 110, and neither keeps 10 and 100.
  const int dw = ParentWidth - originParentWidth_;
  const int dh = ParentHeight - originParentHeight_;
  if (anchors_.Contains(akRight)) {
    if (anchors_.Contains(akLeft))
      width += dw;
    else
      left += dw;
  }
  if (anchors_.Contains(akBottom)) {
    if (anchors_.Contains(akTop))
      height += dh;
    else
      top += dh;
  }
  const QRect target(left, top, std::max(width, 0), std::max(height, 0));
  // Unchanged geometry stops here, so nothing cascades to the children.
  if (WidgetOf(this)->geometry() == target) return;
  WidgetOf(this)->setGeometry(target);
  BoundsChanged();
}

void TControl::Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) {
  auto* host = dynamic_cast<TWinControl*>(Parent);
  // A missing or non-container parent puts the control on the form.
  if (host == nullptr) host = &Form;
  SetParent(host);
  // An empty font name in the row means the host's font.
  if (Row.Font.Name.empty()) {
    font_.Assign(*host->Font());
  } else {
    font_.Assign(Row.Font);
  }
  // The parent is set before the bounds, so the origin recorded by SetBounds and SetAnchors uses
  // the host's client size.
  SetBounds(Row.Left, Row.Top, Row.Width, Row.Height);
  SetAnchors(Row.Anchors);
}

void TControl::ApplyDesign(const TDesignSettings& S, const String&) {
  // Only settings the row gives are applied; an empty hint leaves the current one.
  if (S.Enabled) SetEnabled(*S.Enabled);
  if (S.Visible) SetVisible(*S.Visible);
  if (!S.Hint.empty()) SetHint(S.Hint);
}

// WA_ForceDisabled is set only when this widget itself is disabled, so a control under a disabled
// parent still reports Enabled.
bool TControl::Enabled() const { return !WidgetOf(this)->testAttribute(Qt::WA_ForceDisabled); }

void TControl::SetEnabled(bool Enabled) { WidgetOf(this)->setEnabled(Enabled); }

void TControl::SetVisible(bool Visible) {
  visible_ = Visible;
  // Without a parent only visible_ is kept, and SetParent applies it later.
  if (parent_ != nullptr) WidgetOf(this)->setVisible(Visible);
}

bool TControl::Showing() const { return WidgetOf(this)->isVisible(); }

void TControl::SetHint(const String& Hint) {
  hint_ = Hint;
  WidgetOf(this)->setToolTip(ToQString(Hint));
}

void TControl::Repaint() { WidgetOf(this)->repaint(); }

std::intptr_t TControl::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t) {
  auto* area = dynamic_cast<QAbstractScrollArea*>(WidgetOf(this));
  // Only scroll areas respond; the scroll code is the low word of WParam.
  if (Msg != WM_VSCROLL || area == nullptr) return 0;
  QScrollBar* bar = area->verticalScrollBar();
  switch (WParam & 0xFFFF) {
    case SB_TOP: bar->setValue(bar->minimum()); break;
    case SB_BOTTOM: bar->setValue(bar->maximum()); break;
    case SB_LINEUP: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    default: break;
  }
  return 0;
}

void TControl::ApplyFont() {
  WidgetOf(this)->setFont(ToQFont(font_));
  // The default text colour leaves the widget's palette alone. Any other colour sets both
  // WindowText and Text.
  if (font_.Color() != clWindowText) {
    QPalette palette = WidgetOf(this)->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
    palette.setColor(QPalette::Text, ToQColor(font_.Color()));
    WidgetOf(this)->setPalette(palette);
  }
}

TWinControl::TWinControl(TComponent* Owner, const TNativeControl& Native)
    : TControl(Owner, Native) {
  Native.Widget->installEventFilter(new ControlEventFilter(this, Native.Widget));
}

TWinControl::~TWinControl() {
  for (QObject* child : WidgetOf(this)->children())
    if (auto* filter = dynamic_cast<ControlEventFilter*>(child)) filter->Detach();
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlDestroyed(this);
}

bool TWinControl::Focused() const { return WidgetOf(this)->hasFocus(); }

bool TWinControl::CanFocus() const {
  const QWidget* w = WidgetOf(this);
  return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus() {
  // The window is activated and the form told first, so the form's active control follows the
  // focus.
  if (TForm* form = ParentForm(); form != nullptr && form != this) {
    WidgetOf(form)->activateWindow();
    form->ControlFocused(this);
  }
  WidgetOf(this)->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetTabOrder(int Order) {
  tabOrder_ = Order;
  if (Parent() != nullptr) Parent()->ApplyTabOrder();
}

int TWinControl::ClientAreaWidth() const { return WidgetOf(this)->width(); }
int TWinControl::ClientAreaHeight() const { return WidgetOf(this)->height(); }

void TWinControl::ClientResized() {
  const int w = ClientAreaWidth(), h = ClientAreaHeight();
  for (TControl* c : controls_) c->ApplyAnchors(w, h);
}

namespace {

// The controls under Parent in tab order; a control that holds others (a group box) brings
// its own controls at its place in the chain, whether or not it takes the focus itself.
void AppendTabChain(const TWinControl* Parent, std::vector<QWidget*>& Chain) {
  std::vector<TWinControl*> children;
  for (int i = 0; i < Parent->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i))) children.push_back(w);
  std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
    // A negative TabOrder sorts last, and stable_sort keeps list order among equals, so orders 2,
    // -1, 0 give 0, 2, -1.
    const int ka = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
    const int kb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
    return ka < kb;
  });
  for (TWinControl* child : children) {
    // Only widgets that take Tab focus join the chain, but every child is searched for its own
    // children.
    if (WidgetOf(child)->focusPolicy() & Qt::TabFocus) Chain.push_back(WidgetOf(child));
    AppendTabChain(child, Chain);
  }
}

}  // namespace

void TWinControl::ApplyTabOrder() {
  const TWinControl* top = this;
  while (top->Parent() != nullptr) top = top->Parent();
  std::vector<QWidget*> chain;
  AppendTabChain(top, chain);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool TWinControl::DispatchKeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) TForm::Guard([&] { OnKeyDown(this, Key, Shift); });
  return Key != 0;
}

bool TWinControl::DispatchKeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) TForm::Guard([&] { OnKeyUp(this, Key, Shift); });
  return Key != 0;
}

bool TWinControl::ReturnPressed(TShiftState Shift) {
  TForm* form = ParentForm();
  if (!Shift.Empty() || form == nullptr) return false;
  form->ClickDefaultButton();
  return true;
}

void TWinControl::Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) {
  TControl::Place(Form, Parent, Row);
  // This runs after Place, so the parent is set and the window's chain is rebuilt.
  SetTabOrder(Row.TabOrder);
}

bool ControlEventFilter::eventFilter(QObject* Watched, QEvent* Event) {
  // Events for other objects, or after the control is gone, pass through untouched.
  if (control_ == nullptr || Watched != WidgetOf(control_)) return false;
  if (dynamic_cast<TForm*>(control_) != nullptr) return false;  // the form's window has its own
  switch (Event->type()) {
    case QEvent::FocusIn: {
      const auto reason = static_cast<QFocusEvent*>(Event)->reason();
      // Focus from window activation or a closed popup is reported only when the form has no
      // active control yet; any other focus change is always reported.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        if (TForm* form = control_->ParentForm()) form->ControlFocused(control_);
      } else if (TForm* form = control_->ParentForm();
                 form != nullptr && form->ActiveControl() == nullptr) {
        form->ControlFocused(control_);
      }
      return false;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(Event);
      WORD code = VirtualKeyOf(*key);
      const TShiftState shift = ShiftStateOf(key->modifiers());
      TWinControl* control = control_;
      // Returning true swallows the key; a key with no virtual code skips the handlers.
      if (code != 0 && !control->DispatchKeyDown(code, shift)) return true;
      // control_ is read again after the handler, which may have destroyed the control and
      // detached this filter; when it is null the key goes no further.
      if (control_ == nullptr) return true;
      if (code == VK_RETURN && control->ReturnPressed(shift)) return true;
      TForm* form = control->ParentForm();
      // Esc without modifiers goes to the form, and is swallowed only when the form's cancel
      // button takes it.
      if (code == VK_ESCAPE && shift.Empty() && form != nullptr && form->ClickCancelButton())
        return true;
      return false;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(Event);
      // Qt sends release and press pairs while a key repeats. Skipping the repeat releases makes
      // OnKeyUp fire once, while OnKeyDown repeats.
      if (key->isAutoRepeat()) return false;
      WORD code = VirtualKeyOf(*key);
      if (code != 0 && !control_->DispatchKeyUp(code, ShiftStateOf(key->modifiers()))) return true;
      return false;
    }
    case QEvent::Resize:
      if (WidgetOf(control_)->isVisible()) control_->ClientResized();
      return false;
    default: return false;
  }
}
