// Where the Start menu entry goes and the ID it carries.
#pragma once

#include "common/bytes.h"
#include "package/setup_package.h"

namespace zipsetup {

// The Programs folder of the Start menu, ending in a backslash: every
// user's for a machine-wide installation and for SYSTEM (whose own menu
// nobody sees), else the user's own. Empty when the shell cannot say.
Text ProgramsMenuFolder(bool userScope);

// The user's own Programs folder: where an entry goes that the common one
// refused (a machine-wide installation run without an administrator's
// rights). Empty when it is the same folder or cannot be told.
Text ProgramsMenuFallback(bool userScope);

// The entry's AppUserModelID: the package's `app-id` when it is one, else "Publisher.Name"
// (only the name without a publisher), spaces left out (the ID holds none)
// and cut to the 128 characters the shell takes.
Text AppUserModelIdOf(const PackageFields& package);

// A text the shell takes as an AppUserModelID: 1 to 128 characters, no
// space and no control byte.
bool IsAppUserModelId(const Text& id);

}  // namespace zipsetup
