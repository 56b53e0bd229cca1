// The installer's wait: time passes while the window stays responsive.
#pragma once

namespace zipsetup {

// Returns once `milliseconds` have passed, dispatching the window messages
// that arrive meanwhile. Never sleeps; returns at once for 0 or less.
void DelayWithMessages(int milliseconds);

}  // namespace zipsetup
