#pragma once
// A form's description: a table in the form's own source file with one row per component
// (the member that receives it, which also gives its kind; name; parent; left, top, width,
// height; anchors; design text; font; tab order; other settings). TForm::Load creates the
// components in row order, places them, and stores each in its member. See Form.h.
#include <functional>
#include <optional>
#include <vector>

#include "forms/Bitmap.h"
#include "forms/Control.h"
#include "forms/Font.h"
#include "forms/Keys.h"

class TForm;

// The member of the form class that a row's component goes to, e.g. &TfrmMain::lblUsers; its
// type (TLabel*) is the kind of component created.
class TComponentSlot {
 public:
  template <class F, class C>
  TComponentSlot(C* F::*Member)  // NOLINT: implicit, so a row starts with &TfrmX::member
      : create_([](TComponent* Owner) -> TComponent* { return new C(Owner); }),
        assign_([Member](TForm& Form, TComponent* Component) {
          static_cast<F&>(Form).*Member = static_cast<C*>(Component);
        }) {}
  TComponent* Create(TComponent* Owner) const { return create_(Owner); }
  void Assign(TForm& Form, TComponent* Component) const { assign_(Form, Component); }

 private:
  std::function<TComponent*(TComponent*)> create_;
  std::function<void(TForm&, TComponent*)> assign_;
};

// The "other settings" column. Unset entries keep the component's default. Designated
// initialisers must follow this order: {.Enabled = false, .Sorted = true, .ItemHeight = 15}.
struct TDesignSettings {
  std::optional<bool> Enabled = {};             // any control, menu item, timer (default true)
  std::optional<bool> Visible = {};             // any control, menu item, tray icon
  std::optional<bool> ReadOnly = {};            // edit, memo, rich edit
  std::optional<bool> Sorted = {};              // list box
  std::optional<int> ItemHeight = {};           // list box, pixels
  std::optional<int> MaxLength = {};            // edit, memo; 0 no limit
  char16_t PasswordChar = 0;                    // edit
  std::optional<TScrollStyle> ScrollBars = {};  // memo, rich edit
  std::optional<bool> WordWrap = {};            // memo, rich edit (default true)
  std::optional<bool> WantReturns = {};         // memo: the line-break flag (default true)
  std::optional<bool> Checked = {};             // check box
  std::optional<bool> AutoSize = {};            // label (default true)
  bool Default = false;                         // button: the default button (Enter)
  bool Cancel = false;                          // button: the cancel button (Esc)
  TModalResult ModalResult = mrNone;            // button
  std::optional<TBitmap> Glyph = {};            // bit button, 16 x 16, magenta transparent
  TShortCut ShortCut = 0;                       // menu item, e.g. ShortCut('Q', {ssCtrl})
  std::optional<int> Interval = {};             // timer, milliseconds (default 1000)
  String Images = {};                           // tray icon: the name of its image list
  int ImageIndex = 0;                           // tray icon
  String Hint = {};                             // control, tray icon
  int Tag = 0;                                  // any component
};

struct TComponentRow {
  TComponentSlot Component;
  String Name = {};
  // Empty: the form. A group box for its controls; the main menu or a menu item for a menu
  // item (items appear in the order of their rows).
  String Parent = {};
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TAnchors Anchors = {akLeft, akTop};
  String Text = {};     // caption or text as designed; "-" makes a menu item a separator
  TFontSpec Font = {};  // empty Name: the parent's font
  int TabOrder = -1;    // within the parent; -1: after those that have one, in row order
  TDesignSettings Settings = {};
};

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsSizeable, bsSingle, bsDialog, bsNone };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize };
using TBorderIcons = TSet<TBorderIcon>;

struct TFormSettings {
  String Caption = {};
  int ClientWidth = 0;
  int ClientHeight = 0;
  TPosition Position = poScreenCenter;
  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons = {biSystemMenu, biMinimize, biMaximize};
  TColor Color = clBtnFace;
  TFontSpec Font = {u"Verdana", 8};
  int Left = 0;  // with poDesigned
  int Top = 0;
};

struct TFormDescription {
  TFormSettings Form;
  std::vector<TComponentRow> Components = {};
};
