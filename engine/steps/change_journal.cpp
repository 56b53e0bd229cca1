#include "engine/steps/change_journal.h"

#include <cstdio>
#include <string>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/file_attributes.h"

namespace zipsetup {

namespace {

constexpr char kLineEnd[] = "\r\n";

Text Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    Text hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::optional<Bytes> FromHex(const Text& hex) {
    if (hex == "-") return std::nullopt;
    Bytes bytes;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return bytes;
}

Text Line(const JournalChange& change) {
    Text line(1, change.kind);
    switch (change.kind) {
    case 'D':
    case 'F':
        line += "\t" + change.path;
        break;
    case 'M':
        line += "\t" + change.path + "\t" + change.backup;
        break;
    case 'K':
        line += "\t" + std::to_string(change.root) + "\t" + change.path;
        break;
    case 'V':
        line += "\t" + std::to_string(change.root) + "\t" + change.path + "\t" + change.valueName + "\t" +
                (change.valueBefore ? Hex(*change.valueBefore) : Text("-"));
        break;
    default:
        break;
    }
    return line + kLineEnd;
}

std::vector<Text> Fields(const Text& line) {
    std::vector<Text> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == Text::npos ? Text::npos : tab - start));
        if (tab == Text::npos) return fields;
        start = tab + 1;
    }
}

// A line cut short by a crash (no line end) is dropped: its change was
// never made.
std::vector<JournalChange> ParseJournal(const Text& text) {
    std::vector<JournalChange> changes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(kLineEnd, start);
        if (end == Text::npos) break;
        const std::vector<Text> f = Fields(text.substr(start, end - start));
        start = end + 2;
        if (f.empty() || f[0].size() != 1) continue;
        JournalChange change;
        change.kind = f[0][0];
        if ((change.kind == 'D' || change.kind == 'F') && f.size() == 2) {
            change.path = f[1];
        } else if (change.kind == 'M' && f.size() == 3) {
            change.path = f[1];
            change.backup = f[2];
        } else if (change.kind == 'K' && f.size() == 3) {
            change.root = std::atoi(f[1].c_str());
            change.path = f[2];
        } else if (change.kind == 'V' && f.size() == 5) {
            change.root = std::atoi(f[1].c_str());
            change.path = f[2];
            change.valueName = f[3];
            change.valueBefore = FromHex(f[4]);
        } else if (change.kind != 'C') {
            continue;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

bool Exists(const Text& path) { return platform::FileAttributes(path) != platform::kNoFileAttributes; }

bool DeleteOneFile(const Text& path) {
    if (!Exists(path)) return true;
    platform::SetFileAttributes(path, kFileAttributeNormal);
    return platform::DeleteFile(path);
}

// Undoes the changes in reverse; what could not be put back is named.
std::vector<Text> UndoChanges(const std::vector<JournalChange>& changes, const RegistryUndo& registry) {
    std::vector<Text> notRestored;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const JournalChange& change = *it;
        switch (change.kind) {
        case 'F':
            if (!DeleteOneFile(change.path)) notRestored.push_back(change.path);
            break;
        case 'D':
            // Only an empty folder goes: anything another program put
            // there meanwhile stays.
            if (Exists(change.path)) platform::RemoveDirectory(change.path);
            break;
        case 'M':
            if (Exists(change.backup) && !platform::MoveFile(change.backup, change.path))
                notRestored.push_back(change.path);
            break;
        case 'K':
            if (registry.deleteKey) registry.deleteKey(change.root, change.path);
            break;
        case 'V':
            if (registry.restoreValue) registry.restoreValue(change.root, change.path, change.valueName, change.valueBefore);
            break;
        default:
            break;
        }
    }
    return notRestored;
}

// The folders above the backup folder (the installation directory made by
// the run) can go only once the backup folder has gone.
void RemoveMadeFolders(const std::vector<JournalChange>& changes) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (it->kind == 'D' && Exists(it->path)) platform::RemoveDirectory(it->path);
}

// A backup is most often a plain file: deleted in one request, the longer
// way (attributes, folders, links) only when that fails.
void RemoveBackups(const std::vector<JournalChange>& changes) {
    for (const JournalChange& change : changes)
        if (change.kind == 'M' && !platform::DeleteFile(change.backup)) RemoveTree(change.backup);
}

// `path` is `prefix` or lies below it, whatever the letter case.
bool StartsWithPath(const Text& path, const Text& prefix) {
    return path.size() >= prefix.size() && SameWindowsPath(path.substr(0, prefix.size()), prefix);
}

bool WithinBounds(const JournalChange& change, const JournalBounds& bounds) {
    const Text own = bounds.installDir + bounds.softwareName;
    const auto ours = [&](const Text& path) {
        if (StartsWithPath(path, own)) return true;
        for (const Text& shortcut : bounds.shortcutFiles)
            if (SameWindowsPath(path, shortcut)) return true;
        return false;
    };
    switch (change.kind) {
    case 'F':
        return ours(change.path);
    case 'M':
        return ours(change.path) && StartsWithPath(change.backup, own);
    case 'D':
        // Its own folders, or a level of the installation directory.
        return StartsWithPath(change.path, own) || StartsWithPath(bounds.installDir, change.path + "\\");
    case 'K':
    case 'V':
        return SameWindowsPath(change.path, bounds.entryKey);
    default:
        return true;
    }
}

bool ReadWholeFile(const Text& path, Text* text) {
    std::FILE* file = platform::OpenFileForReading(path);
    if (!file) return false;
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0) break;
        text->append(buffer, got);
    }
    std::fclose(file);
    return true;
}

}  // namespace

Text JournalPath(const Text& backupFolder) { return backupFolder + "\\" + texts::kJournalFileName; }

bool RemoveTree(const Text& path) {
    const std::uint32_t attributes = platform::FileAttributes(path);
    if (attributes == platform::kNoFileAttributes) return true;
    if (attributes & platform::kAttributeReparsePoint) {
        // The link goes; what it leads to is not ours.
        return (attributes & platform::kAttributeDirectory) ? platform::RemoveDirectory(path)
                                                            : platform::DeleteFile(path);
    }
    if (!(attributes & platform::kAttributeDirectory)) return DeleteOneFile(path);
    std::vector<platform::DirectoryEntry> entries;
    bool removed = platform::ListDirectory(path, &entries);
    for (const platform::DirectoryEntry& entry : entries) removed = RemoveTree(path + "\\" + entry.name) && removed;
    platform::SetFileAttributes(path, kFileAttributeNormal);
    return platform::RemoveDirectory(path) && removed;
}

// The backup folder, the journal last: cut off in the middle, the folder
// still holds its journal (and the next run finishes the removal), or holds
// nothing at all.
static bool RemoveBackupFolder(const Text& folder) {
    if (!Exists(folder)) return true;
    std::vector<platform::DirectoryEntry> entries;
    bool removed = platform::ListDirectory(folder, &entries);
    for (const platform::DirectoryEntry& entry : entries)
        if (!SameWindowsPath(entry.name, texts::kJournalFileName)) removed = RemoveTree(folder + "\\" + entry.name) && removed;
    return removed && RemoveTree(folder);
}

ChangeJournal::~ChangeJournal() {
    if (file_) platform::CloseFile(file_);
}

bool ChangeJournal::Open(const Text& backupFolder) {
    folder_ = backupFolder;
    if (!platform::CreatePrivateDirectory(backupFolder)) return false;
    file_ = platform::CreateFileForWriting(JournalPath(backupFolder), kFileAttributeNormal);
    if (!file_) {
        platform::RemoveDirectory(backupFolder);
        return false;
    }
    return true;
}

bool ChangeJournal::Append(const JournalChange& change) {
    if (!file_) return false;
    const Text line = Line(change);
    if (!platform::WriteToFile(file_, line.data(), line.size())) return false;
    changes_.push_back(change);
    return true;
}

bool ChangeJournal::NoteFolderMade(const Text& path) { return Append(JournalChange{'D', path}); }

bool ChangeJournal::MakeFolder(const Text& path) {
    return Append(JournalChange{'D', path}) && platform::CreateDirectory(path);
}

bool ChangeJournal::NoteFileWritten(const Text& path) { return Append(JournalChange{'F', path}); }

bool ChangeJournal::MoveAside(const Text& path) {
    // At most kBackupsPerFolder backups in a folder of the backup folder: a
    // folder of thousands makes each name looked for in it slow where the
    // file system reads the whole folder to match names without regard to
    // case (Wine does), and an upgrade moves every file it replaces.
    const std::uint32_t index = backups_++;
    const Text bucket = folder_ + "\\" + std::to_string(index / kBackupsPerFolder);
    if (index % kBackupsPerFolder == 0 && !platform::CreateDirectory(bucket) && !Exists(bucket)) return false;
    JournalChange change{'M', path};
    change.backup = bucket + "\\" + std::to_string(index);
    return Append(change) && platform::MoveFile(path, change.backup);
}

bool ChangeJournal::NoteKeyMade(std::int32_t root, const Text& key) {
    JournalChange change{'K', key};
    change.root = root;
    return Append(change);
}

bool ChangeJournal::NoteValueBefore(std::int32_t root, const Text& key, const Text& name,
                                    const std::optional<Bytes>& data) {
    JournalChange change{'V', key};
    change.root = root;
    change.valueName = name;
    change.valueBefore = data;
    return Append(change);
}

std::vector<Text> ChangeJournal::Undo(const RegistryUndo& registry) {
    if (file_) platform::CloseFile(file_);
    file_ = nullptr;
    std::vector<Text> notRestored = UndoChanges(changes_, registry);
    // With something not put back, its backup and the journal stay for the
    // next run to try again.
    if (notRestored.empty() && RemoveBackupFolder(folder_)) RemoveMadeFolders(changes_);
    changes_.clear();
    return notRestored;
}

void ChangeJournal::Commit() {
    Append(JournalChange{'C'});
    RemoveBackups(changes_);
    changes_.clear();
    if (file_) platform::CloseFile(file_);
    file_ = nullptr;
    RemoveBackupFolder(folder_);
}

Recovery RecoverInterruptedRun(const Text& backupFolder, const JournalBounds& bounds, const RegistryUndo& registry,
                               std::vector<Text>* notRestored) {
    if (!Exists(backupFolder)) return Recovery::None;
    Text text;
    if (!ReadWholeFile(JournalPath(backupFolder), &text)) {
        // Cut off between making the folder and writing the journal, it is
        // empty; one with anything in it is not ours to empty.
        return platform::RemoveDirectory(backupFolder) ? Recovery::None : Recovery::Failed;
    }
    const std::vector<JournalChange> changes = ParseJournal(text);
    for (const JournalChange& change : changes) {
        if (WithinBounds(change, bounds)) continue;
        notRestored->push_back(change.path);
        return Recovery::Failed;
    }
    bool committing = false;
    for (const JournalChange& change : changes) committing = committing || change.kind == 'C';
    if (committing) {
        RemoveBackups(changes);
        return RemoveBackupFolder(backupFolder) ? Recovery::Completed : Recovery::Failed;
    }
    *notRestored = UndoChanges(changes, registry);
    if (!notRestored->empty() || !RemoveBackupFolder(backupFolder)) return Recovery::Failed;
    RemoveMadeFolders(changes);
    return Recovery::UndoneAll;
}

}  // namespace zipsetup
