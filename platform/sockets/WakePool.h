#pragma once
// Inside the socket components: helper threads that send the wake-ups of a long list side by
// side. A thread that wakes a few hundred sleeping connections one after another is preempted
// by the very threads it wakes, so the last of them waits for all the others.
#include <memory>
#include <vector>

namespace idsockets_detail {

class SocketCore;

// Wakes every target and empties the list. A long list is split: the helpers take all but
// the first part, the caller wakes that one itself; nobody waits for the helpers. Any thread.
void WakeAll(std::vector<std::shared_ptr<SocketCore>>& targets) noexcept;

}  // namespace idsockets_detail
