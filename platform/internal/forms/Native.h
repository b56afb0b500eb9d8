#pragma once
// Platform-internal bridges between the form layer's types and Qt's. Only platform/, its
// tests and tools include this.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "forms/Bitmap.h"
#include "forms/Color.h"
#include "forms/Font.h"
#include "forms/Keys.h"
#include "system/Text.h"
#include "system/WindowHandle.h"

class QWidget;
class QKeyEvent;
class TControl;
class TForm;

QString ToQString(const String& Text);
String FromQString(const QString& Text);
// Line breaks as Qt holds them ("\n", paragraph and line separators) to CR LF, and CR LF or a
// lone CR back to "\n".
String ToCrLf(const QString& Plain);
QString FromCrLf(const String& Text);
// An RGB or system colour as Qt's colour (clNone: transparent).
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);
// Pixels of clNone, and of TransparentColor unless it is clNone, become transparent.
QImage ToQImage(const TBitmap& Bitmap, TColor TransparentColor = clNone);
// The font as asked, with fontconfig's sans-serif or monospace behind a family the machine
// lacks.
QFont ToQFont(const TFont& Font);
// Qt's key as a virtual-key code (0 when it has none) and the modifiers as a shift state.
WORD VirtualKeyOf(const QKeyEvent& Event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers);

HWND HandleOf(QWidget* Window);
