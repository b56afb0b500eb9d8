#include "ChatMessages.h"

#include "ChatProtocol.h"

namespace tollos {

TIdMessageBytes NameListMessage(const String& Kind, const String& UserName,
                                const std::vector<String>& Names) {
  TIdMessageBytes message;
  message.AddLine(Kind);
  message.AddLine(UserName);
  for (const String& name : Names) message.AddLine(name);
  message.AddLine(ChatProtocol::ListEnd);
  return message;
}

TIdMessageBytes ChatRelayMessage(const String& UserName, const String& Text) {
  TIdMessageBytes message;
  message.AddLine(ChatProtocol::ChatRelay);
  message.AddLine(UserName);
  message.AddInt32(static_cast<int32_t>(Text.size()));
  message.AddString(Text);
  return message;
}

}  // namespace tollos
