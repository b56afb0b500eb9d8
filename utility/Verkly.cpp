#include "Verkly.h"

String ChooseStr(bool Condition, const String& TrueText, const String& FalseText) {
  return Condition ? TrueText : FalseText;
}
