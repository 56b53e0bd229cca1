#include "engine/responsive_wait.h"

#include <cstdint>

#include "platform/platform.h"

namespace zipsetup {

void DelayWithMessages(int milliseconds) {
    if (milliseconds <= 0) return;
    // Elapsed time in unsigned arithmetic, so a tick count that wraps around
    // neither cuts the wait short nor makes it endless.
    const std::uint32_t start = platform::TickCount();
    const auto length = static_cast<std::uint32_t>(milliseconds);
    for (;;) {
        // Two dispatches before the tick check and two after it: the wait's
        // defined sequence, kept as it is although one dispatch already
        // empties the queue.
        platform::ProcessPendingMessages();
        platform::ProcessPendingMessages();
        if (platform::TickCount() - start > length) return;
        platform::ProcessPendingMessages();
        platform::ProcessPendingMessages();
    }
}

}  // namespace zipsetup
