#include "forms/Color.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The classic desktop values, for when there is no application object to ask.
TColor ClassicSystemColor(int Index) {
  switch (Index) {
    case 5: return RGBColor(255, 255, 255);   // window
    case 8: return RGBColor(0, 0, 0);         // window text
    case 13: return RGBColor(51, 153, 255);   // highlight
    case 14: return RGBColor(255, 255, 255);  // highlight text
    case 16: return RGBColor(160, 160, 160);  // button shadow
    case 17: return RGBColor(109, 109, 109);  // grey text
    case 18: return RGBColor(0, 0, 0);        // button text
    case 20: return RGBColor(255, 255, 255);  // button highlight
    case 21: return RGBColor(105, 105, 105);  // dark shadow
    case 22: return RGBColor(227, 227, 227);  // light
    case 23: return RGBColor(0, 0, 0);        // info text
    case 24: return RGBColor(255, 255, 225);  // info background
    default: return RGBColor(240, 240, 240);  // button face and the rest
  }
}

bool PaletteRole(int Index, QPalette::ColorRole& Role, QPalette::ColorGroup& Group) {
  Group = QPalette::Active;
  // clang-format off
  switch (Index) {
    case 5: Role = QPalette::Base; return true;
    case 7: Role = QPalette::Window; return true;
    case 8: Role = QPalette::Text; return true;
    case 13: Role = QPalette::Highlight; return true;
    case 14: Role = QPalette::HighlightedText; return true;
    case 15: Role = QPalette::Button; return true;
    case 16: Role = QPalette::Dark; return true;
    case 17: Role = QPalette::Text; Group = QPalette::Disabled; return true;
    case 18: Role = QPalette::ButtonText; return true;
    case 20: Role = QPalette::Light; return true;
    case 21: Role = QPalette::Shadow; return true;
    case 22: Role = QPalette::Midlight; return true;
    case 23: Role = QPalette::ToolTipText; return true;
    case 24: Role = QPalette::ToolTipBase; return true;
    default: return false;
  }
  // clang-format on
}

}  // namespace

TColor ColorToRGB(TColor Color) {
  if ((static_cast<std::uint32_t>(Color) & 0x80000000u) == 0) return Color;
  const int index = static_cast<int>(static_cast<std::uint32_t>(Color) & 0xFF);
  QPalette::ColorRole role;
  QPalette::ColorGroup group;
  if (qGuiApp == nullptr || !PaletteRole(index, role, group)) return ClassicSystemColor(index);
  const QColor c = QGuiApplication::palette().color(group, role);
  return RGBColor(c.red(), c.green(), c.blue());
}
