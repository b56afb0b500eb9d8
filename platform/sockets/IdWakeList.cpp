#include "sockets/IdWakeList.h"

#include "sockets/SocketCore.h"

TIdWakeList::~TIdWakeList() { Flush(); }

void TIdWakeList::Flush() noexcept {
  for (auto& target : targets_) target->Wake();
  targets_.clear();
}
