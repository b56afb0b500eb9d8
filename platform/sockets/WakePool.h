#pragma once
// Inside the socket components: helper threads that deliver to a long list of connections
// side by side. A thread that sends to, or wakes, a few hundred connections one after another
// holds up its own connection and the last of them waits for all the others.
#include <memory>
#include <vector>

namespace idsockets_detail {

class SocketCore;

using Targets = std::vector<std::shared_ptr<SocketCore>>;

// Sends each target's queue (SocketCore::SendForOwner: the owner is woken only when bytes
// remain) and empties the list. A long list is split: the helpers take all but the first
// part, the caller does that one itself; nobody waits for the helpers. Any thread.
void SendAll(Targets& targets) noexcept;

// Wakes every target and empties the list, split like SendAll. Any thread.
void WakeAll(Targets& targets) noexcept;

}  // namespace idsockets_detail
