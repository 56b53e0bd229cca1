// The installer's waits: time passes while the window stays responsive and
// no processor is kept busy.
#pragma once

#include <cstdint>
#include <vector>

namespace zipsetup {

// Returns once `milliseconds` have passed, dispatching the window messages
// that arrive meanwhile; between them the thread blocks. Returns at once for
// 0 or less.
void DelayWithMessages(int milliseconds);

// Returns once every process of `processIds` has ended or `limitMs` have
// passed in all, whichever comes first, dispatching the window messages that
// arrive meanwhile. Returns at once for no processes.
void WaitForProcessesWithMessages(const std::vector<std::uint32_t>& processIds, std::uint32_t limitMs);

}  // namespace zipsetup
