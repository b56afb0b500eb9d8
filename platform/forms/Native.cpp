/*
 * Converts between the program's own text, colour, bitmap, font and key types and their Qt
 * counterparts, each function standing alone with no shared state. Text passes as UTF-16 code
 * units without re-encoding, and colours swap byte order between TColor and Qt's channels. ToCrLf
 * and FromCrLf translate between the program's CR LF breaks and Qt's single-character breaks, and
 * key events become the virtual-key codes and shift states the programs expect.
 */
#include "forms/Native.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QWidget>

QString ToQString(const String& Text) {
  // Each UTF-16 code unit is taken as one QChar as it stands, so surrogate pairs pass through
  // unchanged in both directions.
  return QString(reinterpret_cast<const QChar*>(Text.data()), static_cast<qsizetype>(Text.size()));
}

String FromQString(const QString& Text) {
  return String(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
}

QColor ToQColor(TColor Color) {
  // clNone becomes fully transparent, and FromQColor turns any zero alpha back into clNone, so
  // transparency survives the round trip.
  if (Color == clNone) return QColor(Qt::transparent);
  const TColor rgb = ColorToRGB(Color);
  // ColorToRGB leaves red in the low byte and blue in the third: 0x00FF8040 gives red 0x40, green
  // 0x80, blue 0xFF.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& Color) {
  if (Color.alpha() == 0) return clNone;
  return RGBColor(Color.red(), Color.green(), Color.blue());
}

QImage ToQImage(const TBitmap& Bitmap, TColor TransparentColor) {
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TColor c = Bitmap.Pixel(x, y);
      // TColor values are compared before ColorToRGB resolves them; with TransparentColor clNone,
      // only clNone pixels are cleared.
      const bool clear = c == clNone || (TransparentColor != clNone && c == TransparentColor);
      image.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : ToQColor(c).rgba());
    }
  }
  return image;
}

namespace {

bool IsFixedPitchName(const QString& Name) {
  // clang-format off
  static const char* const kFixed[] = {"fixedsys", "terminal", "courier", "courier new",
                                       "lucida console", "consolas", "monospace"};
  // clang-format on
  const QString lower = Name.toLower();
  // Whole names only, ignoring case: "Courier New" matches but "Courier New Bold" does not.
  for (const char* f : kFixed)
    if (lower == QLatin1String(f)) return true;
  return false;
}

}  // namespace

QFont ToQFont(const TFont& Font) {
  QFont font;
  const QString name = ToQString(Font.Name());
  const bool fixed = IsFixedPitchName(name);
  QStringList families;
  // The named family is kept only if installed; the generic family always follows, so a missing
  // font falls back by pitch alone.
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) families << name;
  families << QString::fromLatin1(fixed ? "monospace" : "sans-serif");
  font.setFamilies(families);
  font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  font.setFixedPitch(fixed);
  // Height is taken as a pixel size; zero or negative heights use 11 pixels.
  font.setPixelSize(Font.Height() > 0 ? Font.Height() : 11);
  const TFontStyles style = Font.Style();
  font.setBold(style.Contains(fsBold));
  font.setItalic(style.Contains(fsItalic));
  font.setUnderline(style.Contains(fsUnderline));
  font.setStrikeOut(style.Contains(fsStrikeOut));
  return font;
}

WORD VirtualKeyOf(const QKeyEvent& Event) {
  const int key = Event.key();
  // Qt's letter keys are contiguous, so Key_C gives 'A' + 2, which is 'C', whatever the shift
  // state.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WORD>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Keypad digits become VK_NUMPAD0 to VK_NUMPAD9, apart from the top-row digits.
    if (Event.modifiers() & Qt::KeypadModifier)
      return static_cast<WORD>(VK_NUMPAD0 + (key - Qt::Key_0));
    return static_cast<WORD>('0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_Pause: return VK_PAUSE;
    // A key's shifted and unshifted characters share one code: ';' and ':' both give VK_OEM_1.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
    case Qt::Key_Odiaeresis: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
    case Qt::Key_section: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    // Any key not listed gives 0.
    default: return 0;
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers) {
  TShiftState shift;
  if (Modifiers & Qt::ShiftModifier) shift << ssShift;
  if (Modifiers & Qt::ControlModifier) shift << ssCtrl;
  if (Modifiers & Qt::AltModifier) shift << ssAlt;
  return shift;
}

// The handle is the widget's address reinterpreted, so casting it back yields the same widget.
HWND HandleOf(QWidget* Window) { return reinterpret_cast<HWND>(Window); }

String ToCrLf(const QString& Plain) {
  String text;
  for (QChar c : Plain) {
    // LF and the Unicode paragraph and line separators each become CR LF.
    if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      text += u"\r\n";
    else
      text += static_cast<char16_t>(c.unicode());
  }
  return text;
}

QString FromCrLf(const String& Text) {
  QString plain;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    // CR LF and a lone CR each become one LF, and a lone LF stays: "a\r\nb\rc\nd" gives
    // "a\nb\nc\nd".
    if (c == u'\r') {
      plain += u'\n';
      if (i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      plain += QChar(c);
    }
  }
  return plain;
}
