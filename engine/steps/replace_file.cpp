/*
 * Both functions look at what stands at the path, then change it only through the journal. Moving
 * aside is journaled before the new file, so the reverse undo handles the new file first.
 */
#include "engine/steps/replace_file.h"

#include "platform/platform.h"

namespace zipsetup {

bool ClearForNewFile(ChangeJournal& journal, const Text& path) {
    if (platform::FileAttributes(path) != platform::kNoFileAttributes && !journal.MoveAside(path)) return false;
    return journal.NoteFileWritten(path);
}

bool EnsureFolder(ChangeJournal& journal, const Text& folder) {
    const std::uint32_t attributes = platform::FileAttributes(folder);
    if (attributes == platform::kNoFileAttributes) return journal.MakeFolder(folder);
    return (attributes & platform::kAttributeDirectory) != 0;
}

}  // namespace zipsetup
