#include "ChatConnection.h"

#include "ChatProtocol.h"

void SetUpChatConnection(TIdIOHandler* IO) {
  IO->SetDefStringEncoding(TIdTextEncoding::EightBit);
  IO->SetRecvBufferSize(ChatProtocol::RecvBufferSize);
  IO->SetSendBufferSize(ChatProtocol::SendBufferSize);
  IO->SetReadTimeout(ChatProtocol::ReadTimeoutMs);
}
