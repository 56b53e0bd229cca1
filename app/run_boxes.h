// The boxes through which an interactive installation asks the person at
// the PC and tells them what happened; a run without anyone there (/S, /P)
// gets none of them.
#pragma once

#include "engine/install_events.h"

namespace zipsetup {

// Gives `events` (whose context is the app's InstallerState) the question
// about listed programs still running ("取消" / "重试" / "继续") and the box
// that says the installed program was not started and why.
void AskAndTellThroughBoxes(InstallEvents* events);

}  // namespace zipsetup
