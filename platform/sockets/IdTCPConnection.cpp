/*
 * Forwards the connected test and the disconnect to the owned I/O handler, and defines
 * TIdContext's default constructor and destructor.
 */
#include "sockets/IdTCPConnection.h"

#include "sockets/IdContext.h"

TIdTCPConnection::TIdTCPConnection() = default;
TIdTCPConnection::~TIdTCPConnection() = default;

bool TIdTCPConnection::Connected() { return IOHandler->Connected(); }

void TIdTCPConnection::Disconnect() noexcept { IOHandler->Close(); }

TIdContext::TIdContext() = default;
TIdContext::~TIdContext() = default;
