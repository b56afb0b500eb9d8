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

TControl::TControl(TComponent* Owner, QWidget* Widget) : TComponent(Owner), widget_(Widget) {
  font_.OnChange = [this] { ApplyFont(); };
  widget_->hide();
}

TControl::~TControl() {
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  delete widget_;
}

void TControl::SetParent(TWinControl* Parent) {
  if (parent_ == Parent) return;
  if (parent_ != nullptr) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = Parent;
  const QRect geometry = widget_->geometry();
  widget_->setParent(Parent != nullptr ? Parent->ClientWidget() : nullptr);
  widget_->setGeometry(geometry);
  if (Parent != nullptr) {
    Parent->controls_.push_back(this);
    widget_->setVisible(visible_);
  } else {
    widget_->hide();
  }
  RememberAnchorOrigin();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  widget_->setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
  RememberAnchorOrigin();
  BoundsChanged();
}

void TControl::SetAnchors(TAnchors Anchors) {
  anchors_ = Anchors;
  RememberAnchorOrigin();
}

void TControl::RememberAnchorOrigin() {
  originLeft_ = widget_->x();
  originTop_ = widget_->y();
  originWidth_ = widget_->width();
  originHeight_ = widget_->height();
  originParentWidth_ = parent_ != nullptr ? parent_->ClientAreaWidth() : 0;
  originParentHeight_ = parent_ != nullptr ? parent_->ClientAreaHeight() : 0;
}

void TControl::ApplyAnchors(int ParentWidth, int ParentHeight) {
  int left = originLeft_, top = originTop_, width = originWidth_, height = originHeight_;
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
  if (widget_->geometry() == target) return;
  widget_->setGeometry(target);
  BoundsChanged();
}

void TControl::Place(TForm& Form, TComponent* Parent, const TComponentRow& Row) {
  auto* host = dynamic_cast<TWinControl*>(Parent);
  if (host == nullptr) host = &Form;
  SetParent(host);
  if (Row.Font.Name.empty()) {
    font_.Assign(*host->Font());
  } else {
    font_.Assign(Row.Font);
  }
  SetBounds(Row.Left, Row.Top, Row.Width, Row.Height);
  SetAnchors(Row.Anchors);
}

void TControl::ApplyDesign(const TDesignSettings& S, const String&) {
  if (S.Enabled) SetEnabled(*S.Enabled);
  if (S.Visible) SetVisible(*S.Visible);
  if (!S.Hint.empty()) SetHint(S.Hint);
}

bool TControl::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }

void TControl::SetEnabled(bool Enabled) { widget_->setEnabled(Enabled); }

void TControl::SetVisible(bool Visible) {
  visible_ = Visible;
  if (parent_ != nullptr) widget_->setVisible(Visible);
}

bool TControl::Showing() const { return widget_->isVisible(); }

void TControl::SetHint(const String& Hint) {
  hint_ = Hint;
  widget_->setToolTip(ToQString(Hint));
}

void TControl::Repaint() { widget_->repaint(); }

std::intptr_t TControl::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t) {
  auto* area = dynamic_cast<QAbstractScrollArea*>(widget_);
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
  widget_->setFont(ToQFont(font_));
  if (font_.Color() != clWindowText) {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
    palette.setColor(QPalette::Text, ToQColor(font_.Color()));
    widget_->setPalette(palette);
  }
}

TWinControl::TWinControl(TComponent* Owner, QWidget* Widget) : TControl(Owner, Widget) {
  Widget->installEventFilter(new ControlEventFilter(this, Widget));
}

TWinControl::~TWinControl() {
  for (QObject* child : Widget()->children())
    if (auto* filter = dynamic_cast<ControlEventFilter*>(child)) filter->Detach();
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlDestroyed(this);
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

bool TWinControl::CanFocus() const {
  return Widget()->isVisible() && Widget()->isEnabled() && Widget()->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus() {
  if (TForm* form = ParentForm(); form != nullptr && form != this) {
    form->Widget()->activateWindow();
    form->ControlFocused(this);
  }
  Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetTabOrder(int Order) {
  tabOrder_ = Order;
  if (Parent() != nullptr) Parent()->ApplyTabOrder();
}

QWidget* TWinControl::ClientWidget() const { return Widget(); }
int TWinControl::ClientAreaWidth() const { return Widget()->width(); }
int TWinControl::ClientAreaHeight() const { return Widget()->height(); }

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
    const int ka = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
    const int kb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
    return ka < kb;
  });
  for (TWinControl* child : children) {
    if (child->Widget()->focusPolicy() & Qt::TabFocus) Chain.push_back(child->Widget());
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
  SetTabOrder(Row.TabOrder);
}

bool ControlEventFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (control_ == nullptr || Watched != control_->Widget()) return false;
  if (dynamic_cast<TForm*>(control_) != nullptr) return false;  // the form's window has its own
  switch (Event->type()) {
    case QEvent::FocusIn: {
      const auto reason = static_cast<QFocusEvent*>(Event)->reason();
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
      if (code != 0 && !control->DispatchKeyDown(code, shift)) return true;
      if (control_ == nullptr) return true;
      if (code == VK_RETURN && control->ReturnPressed(shift)) return true;
      TForm* form = control->ParentForm();
      if (code == VK_ESCAPE && shift.Empty() && form != nullptr && form->ClickCancelButton())
        return true;
      return false;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(Event);
      if (key->isAutoRepeat()) return false;
      WORD code = VirtualKeyOf(*key);
      if (code != 0 && !control_->DispatchKeyUp(code, ShiftStateOf(key->modifiers()))) return true;
      return false;
    }
    case QEvent::Resize:
      if (control_->Widget()->isVisible()) control_->ClientResized();
      return false;
    default: return false;
  }
}
