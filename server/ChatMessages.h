#pragma once
// The messages the server writes to logged-in users come from the chat codec, each built once
// as shared bytes and then queued for every recipient; these are the names its handler uses.
#include "ChatCodec.h"

namespace tollos {

using ChatCodec::AddChatRelay;
using ChatCodec::ChatRelayMessage;
using ChatCodec::NameListMessage;

}  // namespace tollos
