// The journal of one installation's changes: each change is written down
// before it is made, so that all of them can be undone in reverse, by the
// run itself when a step fails or the user cancels, or by the next run when
// this one was cut off (power lost, the process ended). What the run
// replaces is moved into its backup folder, never deleted, until the run
// commits.
//
// The journal file lies in the backup folder, one line a change, fields
// separated by tabs (no Windows name holds a tab or a line break):
//   D <path>                     a folder made
//   F <path>                     a file about to be created or overwritten
//   M <path> <backup>            what was at <path>, moved aside to <backup>
//   K <root> <key>               a registry key made (root code 3 or 4)
//   V <root> <key> <name> <hex>  a value's data before it was set ("-": none)
//   C                            committing: the backups go, nothing is undone
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

struct JournalChange {
    char kind = 0;  // D F M K V C
    Text path;      // file or folder; for K and V the key's path
    Text backup;    // M: where it went
    std::int32_t root = 0;
    Text valueName;
    std::optional<Bytes> valueBefore;  // V: nullopt when there was none
};

// Undoes registry changes; files and folders the journal undoes itself.
// Kept apart so that the journal knows no registry layout.
struct RegistryUndo {
    void (*deleteKey)(std::int32_t root, const Text& key) = nullptr;
    void (*restoreValue)(std::int32_t root, const Text& key, const Text& name, const std::optional<Bytes>& data) =
        nullptr;
};

class ChangeJournal {
public:
    ChangeJournal() = default;
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // Makes the private backup folder and the journal in it; false when
    // either cannot be made (the folder exists: another run's, or planted).
    bool Open(const Text& backupFolder);
    bool IsOpen() const { return file_ != nullptr; }
    const Text& BackupFolder() const { return folder_; }

    // Folders made before the journal could exist (the installation
    // directory itself), noted first so they are undone last.
    bool NoteFolderMade(const Text& path);

    // Each makes one change, written down first; false when it could not be
    // (nothing changed, or only what the journal already names).
    bool MakeFolder(const Text& path);
    // Note a file about to be created or overwritten at `path`; the caller
    // then writes it.
    bool NoteFileWritten(const Text& path);
    // Moves what is at `path` (file or folder) into the backup folder.
    bool MoveAside(const Text& path);
    bool NoteKeyMade(std::int32_t root, const Text& key);
    bool NoteValueBefore(std::int32_t root, const Text& key, const Text& name, const std::optional<Bytes>& data);

    // Undoes every change in reverse, then removes the journal and the
    // backup folder. The paths that could not be put back are returned.
    std::vector<Text> Undo(const RegistryUndo& registry);
    // Keeps every change: the backups go, then the journal and its folder.
    void Commit();

private:
    bool Append(const JournalChange& change);

    Text folder_;
    platform::WriteFileHandle* file_ = nullptr;
    std::vector<JournalChange> changes_;
    std::uint32_t backups_ = 0;
    static constexpr std::uint32_t kBackupsPerFolder = 256;
};

// What a journal of one installation may name: files and folders whose
// path begins with the installation directory and the software's name (its
// folder, its temporary archive, its backup folder), the folders above
// them that the run made, the shortcut files named here, and the
// software's own entry key. A journal
// naming anything else was not written by us and is never acted on.
struct JournalBounds {
    Text installDir;  // ending in a backslash
    Text softwareName;
    Text entryKey;
    std::vector<Text> shortcutFiles;  // full paths
};

// What the next run does about an earlier one that was cut off.
enum class Recovery {
    None,       // no journal there
    UndoneAll,  // the earlier run's changes were undone
    Completed,  // it had begun to commit: its backups were removed
    Failed,     // the backup folder is there but could not be dealt with
};
// Looks for a journal in `backupFolder` and acts on it. `notRestored`
// gets what could not be put back.
Recovery RecoverInterruptedRun(const Text& backupFolder, const JournalBounds& bounds, const RegistryUndo& registry,
                               std::vector<Text>* notRestored);

// Removes a folder and everything in it, never following a junction or a
// link (the link itself goes). False when anything stays.
bool RemoveTree(const Text& path);

// The journal's file name in the backup folder.
Text JournalPath(const Text& backupFolder);

}  // namespace zipsetup
