#pragma once
// Inside the socket components: helper threads that serve the wake-ups of a long list side by
// side. A thread that serves a few hundred connections one after another makes the last of
// them wait for all the others.
#include <memory>
#include <vector>

namespace idsockets_detail {

class SocketCore;

// How a target is served: its queue sent from here where possible (SocketCore::Deliver), or
// only its owner woken (SocketCore::Wake).
enum class WakeKind { Deliver, Wake };

// Serves every target and empties the list. A long list is split: the helpers take all but
// the first part, the caller serves that one itself; nobody waits for the helpers. Any thread.
void WakeAll(std::vector<std::shared_ptr<SocketCore>>& targets,
             WakeKind kind = WakeKind::Deliver) noexcept;

}  // namespace idsockets_detail
