#include "engine/responsive_wait.h"

#include "platform/platform.h"

namespace zipsetup {

namespace {

// Elapsed time in unsigned arithmetic, so a tick count that wraps around
// neither cuts a wait short nor makes it endless.
class Deadline {
public:
    explicit Deadline(std::uint32_t length) : start_(platform::TickCount()), length_(length) {}
    // What is left; 0 once more than the length has passed.
    std::uint32_t Remaining() const {
        const std::uint32_t elapsed = platform::TickCount() - start_;
        return elapsed > length_ ? 0 : length_ - elapsed + 1;
    }

private:
    std::uint32_t start_;
    std::uint32_t length_;
};

}  // namespace

void DelayWithMessages(int milliseconds) {
    if (milliseconds <= 0) return;
    const Deadline deadline(static_cast<std::uint32_t>(milliseconds));
    for (;;) {
        platform::ProcessPendingMessages();
        const std::uint32_t remaining = deadline.Remaining();
        if (remaining == 0) return;
        platform::WaitForMessageOrProcessEnd(0, remaining);
    }
}

void WaitForProcessesWithMessages(const std::vector<std::uint32_t>& processIds, std::uint32_t limitMs) {
    if (processIds.empty()) return;
    const Deadline deadline(limitMs);
    for (const std::uint32_t processId : processIds) {
        for (;;) {
            platform::ProcessPendingMessages();
            const std::uint32_t remaining = deadline.Remaining();
            if (remaining == 0) return;
            if (platform::WaitForMessageOrProcessEnd(processId, remaining) == platform::WaitEnd::ProcessEnded) break;
        }
    }
    // Messages that came with the last process's end are handled before the
    // installation goes on, as a timed wait handles its last ones.
    platform::ProcessPendingMessages();
}

}  // namespace zipsetup
