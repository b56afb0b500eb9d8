#include "UpperCase.h"

#include <QChar>

uint32_t CharUpperBuffW(char16_t* Buffer, uint32_t Length) {
  if (Buffer == nullptr) return 0;
  for (uint32_t i = 0; i < Length; ++i) {
    // QChar's mapping of a single unit gives the unit itself when the capital is not one unit.
    Buffer[i] = QChar(Buffer[i]).toUpper().unicode();
  }
  return Length;
}
