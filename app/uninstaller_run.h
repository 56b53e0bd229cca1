// The uninstaller's run. An executable whose package section holds an
// uninstall record (one written by an installation) uninstalls instead of
// installing:
//   1. asks (a yes/no box; not with /S);
//   2. removes the installation (engine/uninstall.h);
//   3. says what was done, or what could not be removed: a file (then the
//      entry and the uninstaller stay, so the user can try again) or the
//      entry itself (then the uninstaller stays, to be run with rights);
//   4. leaves a copy of itself in a private folder of its own in the
//      temporary folder to delete its own file once it has ended
//      (/CLEANUP=<process id>, honoured only by that copy), which nothing
//      else can do for a running program.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

[[noreturn]] void RunUninstaller(ByteSpan recordBytes);

}  // namespace zipsetup
