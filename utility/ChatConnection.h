#pragma once
// The settings every chat connection takes, on both sides, before it reads or writes.
#include "sockets/IdIOHandler.h"

// 8-bit text, the protocol's receive and send sizes and its read time-out. Owner thread of the
// connection, right after it is made.
void SetUpChatConnection(TIdIOHandler* IO);
