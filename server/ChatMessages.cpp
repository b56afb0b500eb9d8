/*
 * Builds each message line by line: a name list is its kind, the user, each name and a closing
 * ListEnd, and a chat relay is its kind, the sender, the text's length in code units as a 32-bit
 * integer, then the text.
 */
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
  AddChatRelay(message, UserName, Text);
  return message;
}

void AddChatRelay(TIdMessageBytes& Message, const String& UserName, const String& Text) {
  Message.AddLine(ChatProtocol::ChatRelay);
  Message.AddLine(UserName);
  Message.AddInt32(static_cast<int32_t>(Text.size()));
  Message.AddString(Text);
}

}  // namespace tollos
