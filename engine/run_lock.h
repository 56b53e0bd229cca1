// One run at a time for each software: the installer and the uninstaller
// hold a named lock from start to end, so a second run (a double click, a
// deployment retried while the first still works) never writes into the
// same folder at once.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// The lock's name: in the machine-wide namespace for a machine-wide
// installation (every session, SYSTEM included), in the session's for a
// user's own. The installer takes the scope from its package and the
// uninstaller from its record, so both name the same lock even when the
// entry fell back to the user's part of the registry. The software's name
// goes in as the digest of its case-blind form (as Windows compares
// folder names: "Foo" and "FOO" are one installation), so any name makes a
// valid object name.
Text RunLockName(const Text& softwareName, bool userScope);

}  // namespace zipsetup
