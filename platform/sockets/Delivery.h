#pragma once
// Inside the socket components: who sends a queue that new output went to, said in one place.
//
// - The connection's own thread (the owner) sends its queue whenever it waits: in its reads
//   and while it waits for a broadcast lock. It is woken for that when its queue goes from
//   empty to non-empty and the thread that queued could not send it all.
// - After a pass under a lock, the thread that queued sends to the connections it added
//   (SendAll): itself for a short list; for a long one, the first part itself and the rest
//   through the delivery helpers, side by side, since a thread that sends to a few hundred
//   connections one after another holds up its own and makes the last of them wait for all.
// - A helper that finds more sends waiting than it can do at once wakes those owners instead:
//   they send side by side on their own threads.
// - Whoever sends and leaves bytes the socket did not take wakes the owner, which waits for
//   room; whoever finds another thread sending leaves its bytes to that thread.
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
