#include "sockets/IdWakeList.h"

#include "sockets/SocketCore.h"
#include "sockets/WakePool.h"

TIdWakeList::~TIdWakeList() { Flush(); }

void TIdWakeList::Flush() noexcept { idsockets_detail::SendAll(targets_); }
