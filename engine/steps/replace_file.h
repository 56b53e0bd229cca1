// Writing one file of the installation's own (the uninstaller, its record,
// the shortcut): what is there goes aside first, so the undo puts it back.
#pragma once

#include "common/bytes.h"
#include "engine/steps/change_journal.h"

namespace zipsetup {

// Clears `path` for a new file (moving aside what is there) and notes it;
// false when either cannot be done.
bool ClearForNewFile(ChangeJournal& journal, const Text& path);

// The software's folder, made through the journal when it is missing.
bool EnsureFolder(ChangeJournal& journal, const Text& folder);

}  // namespace zipsetup
