// Files on drive C: through real POSIX calls, with the Windows attributes
// (read-only, hidden, system, archive) and creation times kept beside them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <functional>
#include <set>

#include "platform/codepage.h"
#include "platform/host/host_events.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/long_paths.h"
#include "platform/private_folder.h"

namespace zipsetup::platform {
// An open file as the write calls pass it around. The host path is kept because attributes,
// creation times and the open-file set are looked up by it, not by the descriptor.
struct WriteFileHandle {
    int fd = -1;
    std::string hostPath;
    bool shared = false;  // a log file: readable while open, outside the write limit
};
}  // namespace zipsetup::platform

namespace zipsetup::host {

namespace {

constexpr std::uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10,
                        kArchive = 0x20, kNormal = 0x80;
// The bits that are stored. The directory bit is taken from the host file itself, and the normal
// bit only reports that no other is set.
constexpr std::uint32_t kKeptBits = kReadOnly | kHidden | kSystem | kArchive;

// What the simulation knows beyond the host file system. The maps and the set are keyed by the
// host path that Map gives, so each call must map its path before it looks anything up.
struct FileState {
    std::map<std::string, std::uint32_t> attributes;  // by host path; absent: none
    std::map<std::string, std::uint64_t> creationTimes;
    std::map<std::string, Text> heldOpen;  // by another process: the program's name
    // Filled by Create and emptied by CloseFile; while a path is here, deleting it, moving it or
    // creating it again fails.
    std::set<std::string> openHere;   // by this process, share mode 0
    // Bytes that may still be written, counted down by WriteToFile; without a value there is no
    // limit.
    std::optional<std::uint64_t> writeLimit;
    std::uint32_t lastError = 0;
    // Changes that still succeed before the simulated crash; zero means the next one crashes, no
    // value means none will.
    std::optional<std::uint64_t> changesBeforeCrash;
    std::function<void()> beforeCrash;
    std::uint64_t lookups = 0;  // FileExists, FileAttributes, SetFileAttributes, FileInUse
    bool plainPathsOnly = false;
};

constexpr std::uint32_t kErrorPathNotFound = 3, kErrorAccessDenied = 5, kErrorSharingViolation = 32;

// The error CreateFile gives for a path that cannot be created: no folder
// to put it in, or else no right to.
std::uint32_t CreationError(const std::string& hostPath) {
    // Called after open has failed, to choose the Windows error by looking at the parent: missing
    // or not a folder gives 3, anything else gives 5.
    const std::size_t slash = hostPath.rfind('/');
    struct stat info;
    if (slash != std::string::npos && (::stat(hostPath.substr(0, slash).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return kErrorPathNotFound;
    return kErrorAccessDenied;
}

FileState& Files() {
    static FileState state;
    return state;
}

bool EndsWithSeparator(const Text& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// A file call's path as Windows takes it: the layer passes a long path in
// the extended form (unless told to pass the plain form only), and Windows
// refuses a plain one past its old limit.
std::optional<std::string> Map(const Text& windowsPath, std::size_t plainLimit = platform::kMaxPlainPath) {
    // No value comes back for a plain path that is too long, and callers must treat that as a
    // failed call. Extended paths lose their prefix before they are mapped, so both spellings of a
    // path reach the same bookkeeping entry.
    const Text given = Files().plainPathsOnly ? windowsPath : platform::ExtendedLengthPath(windowsPath);
    if (platform::IsExtendedLengthPath(given)) return HostPathOf(platform::WithoutExtendedPrefix(given));
    // A length equal to the limit is already refused.
    if (platform::WindowsPathLength(given) >= plainLimit) return std::nullopt;
    return HostPathOf(given);
}

// Follows symbolic links, so a link to a folder looks like a folder here; code that must see the
// link itself calls lstat.
bool Stat(const std::string& hostPath, struct stat* info) { return ::stat(hostPath.c_str(), info) == 0; }

// Called once a file or folder is gone. Otherwise a new one of the same name would inherit its
// attributes, for example read-only, and could not be deleted.
void Forget(const std::string& hostPath) {
    Files().attributes.erase(hostPath);
    Files().creationTimes.erase(hostPath);
}

}  // namespace

void ResetFiles() { Files() = FileState(); }
void SetPlainPathsOnly(bool plainOnly) { Files().plainPathsOnly = plainOnly; }

// A missing file gives all bits set, the Windows value for invalid attributes. A hidden folder
// gives 0x12, and a file without stored bits gives 0x80, since Windows reports normal only when it
// stands alone.
std::uint32_t FileAttributesOf(const Text& windowsPath) {
    const auto host = Map(windowsPath);
    struct stat info;
    if (!host || !Stat(*host, &info)) return 0xFFFFFFFFu;
    const auto found = Files().attributes.find(*host);
    std::uint32_t bits = found == Files().attributes.end() ? 0 : found->second;
    if (S_ISDIR(info.st_mode)) bits |= kDirectory;
    return bits ? bits : kNormal;
}

// Zero when no time was set through these calls, as well as for a path that cannot be mapped.
std::uint64_t FileCreationTime(const Text& windowsPath) {
    const auto host = Map(windowsPath);
    if (!host) return 0;
    const auto found = Files().creationTimes.find(*host);
    return found == Files().creationTimes.end() ? 0 : found->second;
}

// Keyed by path alone, so the file need not exist yet. The program name matters only when held is
// true; ProgramsUsingFiles reports it.
void SetFileHeldOpen(const Text& windowsPath, bool held, const Text& program) {
    const auto host = Map(windowsPath);
    if (!host) return;
    if (held) {
        Files().heldOpen[*host] = program;
    } else {
        Files().heldOpen.erase(*host);
    }
}

void SetWriteLimit(std::optional<std::uint64_t> bytes) { Files().writeLimit = bytes; }

std::uint64_t FileLookups() { return Files().lookups; }

// With 2, two changes go through and the third crashes. The callback runs just before the exit is
// thrown.
void SetCrashAfterChanges(std::optional<std::uint64_t> changes, std::function<void()> beforeCrash) {
    Files().changesBeforeCrash = changes;
    Files().beforeCrash = std::move(beforeCrash);
}

// One change to the file system is about to be made: past the set number
// the process dies here, as at a power cut, with nothing undone.
void CountFileChange() {
    // A reference, so the countdown at the end changes the shared state.
    auto& left = Files().changesBeforeCrash;
    if (!left) return;
    if (*left == 0) {
        // Disarmed first, so that file changes made by the callback, or later while the exception
        // unwinds, do not crash a second time.
        left.reset();
        if (Files().beforeCrash) Files().beforeCrash();
        // The process is gone: so are its open files.
        Files().openHere.clear();
        Emit("crash");
        throw ProcessExit{kCrashExitCode};
    }
    --*left;
}

namespace {

// Strictly inside: "/c/app/x" is below "/c/app", but neither "/c/app" itself nor "/c/apple" is,
// because the next character must be a slash.
bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The bookkeeping kept by host path follows a file or folder to its new name.
template <typename Map>
void Rekey(Map& map, const std::string& from, const std::string& to) {
    // Moved entries are gathered apart and inserted after the loop, so the loop does not meet keys
    // it has just written.
    Map moved;
    for (auto it = map.begin(); it != map.end();) {
        if (it->first == from || Below(it->first, from)) {
            // Only the leading part is replaced: moving "/c/a" to "/c/b" turns "/c/a/x" into
            // "/c/b/x", and the entry for "/c/a" itself has an empty rest.
            moved.emplace(to + it->first.substr(from.size()), std::move(it->second));
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& entry : moved) map.insert(std::move(entry));
}

}  // namespace



}  // namespace zipsetup::host

namespace zipsetup::platform {

using host::Files;

// True for folders too, if the path has no separator at its end.
bool FileExists(const Text& path) {
    ++Files().lookups;
    // FindFirstFileA finds nothing for a path ending in a separator.
    if (host::EndsWithSeparator(path)) return false;
    const auto mapped = host::Map(path);
    struct stat info;
    return mapped && host::Stat(*mapped, &info);
}

// The change is counted before the attempt, so a call that then fails also uses up one of the
// changes allowed before a crash.
bool CreateDirectory(const Text& path) {
    host::CountFileChange();
    // Folders are held to a plain-path limit of their own, not to Map's default one.
    const auto mapped = host::Map(path, kMaxPlainFolderPath);
    return mapped && ::mkdir(mapped->c_str(), 0755) == 0;
}

// Only the bookkeeping changes, not the host file's mode. Bits outside the kept ones are dropped,
// so 0x80 alone clears the entry.
bool SetFileAttributes(const Text& path, std::uint32_t attributes) {
    ++Files().lookups;
    const auto mapped = host::Map(path);
    struct stat info;
    if (!mapped || !host::Stat(*mapped, &info)) return false;
    const std::uint32_t bits = attributes & host::kKeptBits;
    if (bits) {
        Files().attributes[*mapped] = bits;
    } else {
        Files().attributes.erase(*mapped);
    }
    return true;
}

// The refusals must come before unlink, because the host knows nothing of the simulated read-only
// bit or of files held open and would delete them.
bool DeleteFile(const Text& path) {
    host::CountFileChange();
    const auto mapped = host::Map(path);
    struct stat info;
    if (!mapped || !host::Stat(*mapped, &info) || S_ISDIR(info.st_mode)) return false;
    const auto found = Files().attributes.find(*mapped);
    if (found != Files().attributes.end() && (found->second & host::kReadOnly)) return false;
    if (Files().heldOpen.count(*mapped) || Files().openHere.count(*mapped)) return false;
    // A running program's image cannot be deleted.
    if (mapped == host::Map(ModuleFileName())) return false;
    if (::unlink(mapped->c_str()) != 0) return false;
    host::Forget(*mapped);
    return true;
}

bool RemoveDirectory(const Text& path) {
    host::CountFileChange();
    const auto mapped = host::Map(path);
    struct stat info;
    // A junction (a host link to a folder) goes itself, as on Windows.
    if (mapped && ::lstat(mapped->c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return host::Stat(*mapped, &info) && S_ISDIR(info.st_mode) && ::unlink(mapped->c_str()) == 0;
    // Reached for paths that are not links; rmdir then refuses a folder that is not empty.
    if (!mapped || !host::Stat(*mapped, &info) || !S_ISDIR(info.st_mode)) return false;
    if (::rmdir(mapped->c_str()) != 0) return false;
    host::Forget(*mapped);
    return true;
}

bool CopyFile(const Text& from, const Text& to) {
    const auto source = host::Map(from);
    const auto target = host::Map(to);
    if (!source || !target) return false;
    std::FILE* in = std::fopen(source->c_str(), "rb");
    if (!in) return false;
    // "x": fails when the target exists, as CopyFile with bFailIfExists.
    std::FILE* out = std::fopen(target->c_str(), "wbx");
    // When the target could not be opened the loop is skipped, and the source is still closed
    // below.
    bool copied = out != nullptr;
    char buffer[65536];
    while (copied) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got == 0) break;
        copied = std::fwrite(buffer, 1, got, out) == got;
    }
    // A read of zero bytes means either the end or an error, and only ferror tells them apart.
    copied = copied && !std::ferror(in);
    std::fclose(in);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    if (out && std::fclose(out) != 0) copied = false;
    return copied;
}

bool MoveFile(const Text& from, const Text& to) {
    host::CountFileChange();
    const auto source = host::Map(from);
    const auto target = host::Map(to);
    struct stat info;
    // An existing target is refused here because POSIX rename would silently replace a file.
    if (!source || !target || !host::Stat(*source, &info) || host::Stat(*target, &info)) return false;
    // Nothing under it may be open without sharing, nor the running program.
    const auto open = [&](const std::string& path) { return path == *source || host::Below(path, *source); };
    // A file held open anywhere inside the folder blocks the move. This is also why the open-file
    // records need no new keys afterwards: none of them can lie under the source.
    for (const auto& held : Files().heldOpen)
        if (open(held.first)) return false;
    for (const std::string& here : Files().openHere)
        if (open(here)) return false;
    const auto module = host::Map(ModuleFileName());
    if (module && open(*module)) return false;
    if (::rename(source->c_str(), target->c_str()) != 0) return false;
    // Done only after the rename succeeded, so a failed move leaves the records at the old path.
    host::Rekey(Files().attributes, *source, *target);
    host::Rekey(Files().creationTimes, *source, *target);
    return true;
}

std::uint32_t FileAttributes(const Text& path) {
    ++Files().lookups;
    // A drive's root ("C:\") is seen, as GetFileAttributesA sees it.
    const bool driveRoot = path.size() == 3 && path[1] == ':' && path[2] == '\\';
    // Other paths ending in a separator count as missing, as in FileExists.
    if (host::EndsWithSeparator(path) && !driveRoot) return kNoFileAttributes;
    const auto mapped = host::Map(path);
    struct stat info;
    // Uses lstat so that a link is reported as itself. The stat that follows it only decides
    // whether the directory bit is added, so a link whose target is gone keeps just the reparse
    // bit.
    if (!mapped || ::lstat(mapped->c_str(), &info) != 0) return kNoFileAttributes;
    // A host symbolic link stands for a junction.
    if (S_ISLNK(info.st_mode)) return kAttributeReparsePoint | (host::Stat(*mapped, &info) && S_ISDIR(info.st_mode) ? kAttributeDirectory : 0);
    return host::FileAttributesOf(path);
}

// The list is emptied even when the call fails. Entries come in the order readdir gives, which is
// not sorted.
bool ListDirectory(const Text& folder, std::vector<DirectoryEntry>* entries) {
    entries->clear();
    const auto mapped = host::Map(folder);
    if (!mapped) return false;
    DIR* directory = ::opendir(mapped->c_str());
    if (!directory) return false;
    while (const dirent* found = ::readdir(directory)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        Text gbk;
        // A name GBK cannot hold is left out of the list instead of being returned altered.
        if (!zipsetup::Utf8ToGbk(name, &gbk, nullptr)) continue;
        struct stat info;
        const std::string path = *mapped + "/" + name;
        // The entry may have vanished since readdir returned it; it is then skipped and the
        // listing goes on.
        if (::lstat(path.c_str(), &info) != 0) continue;
        DirectoryEntry entry;
        entry.name = gbk;
        entry.isLink = S_ISLNK(info.st_mode);
        // A link to a folder is marked as a link and not as a folder, so a caller that descends by
        // isFolder stays out of it.
        entry.isFolder = !entry.isLink && S_ISDIR(info.st_mode);
        entries->push_back(std::move(entry));
    }
    ::closedir(directory);
    return true;
}

Text TemporaryFolder() { return Text(host::kTemporaryFolder) + "\\"; }

Text UserProgramsFolder() { return host::kUserProgramsFolder; }

// Reports only files held by another program, not those this process has open, and only if the
// file exists.
bool FileInUse(const Text& path) {
    ++Files().lookups;
    const auto mapped = host::Map(path);
    struct stat info;
    return mapped && host::Files().heldOpen.count(*mapped) != 0 && host::Stat(*mapped, &info);
}

// Each program is named once, in the order its first file appears in the paths; paths that nobody
// holds add nothing.
std::vector<Text> ProgramsUsingFiles(const std::vector<Text>& paths) {
    std::vector<Text> programs;
    for (const Text& path : paths) {
        const auto mapped = host::Map(path);
        if (!mapped) continue;
        const auto held = host::Files().heldOpen.find(*mapped);
        if (held != host::Files().heldOpen.end() &&
            std::find(programs.begin(), programs.end(), held->second) == programs.end())
            programs.push_back(held->second);
    }
    return programs;
}

// Mode 0700 limits the host folder to its owner, and the event carries the matching Windows
// security text for tests to read. No event is sent when the folder could not be made.
bool CreatePrivateDirectory(const Text& path) {
    host::CountFileChange();
    const auto mapped = host::Map(path, kMaxPlainFolderPath);
    if (!mapped || ::mkdir(mapped->c_str(), 0700) != 0) return false;
    host::Emit("private-folder", {{"path", host::Utf8(path)},
                                  {"security", PrivateFolderSecurity(host::kSimulatedUserSid)}});
    return true;
}

namespace {

// Shared by installation files and logs. Null means failure, with the reason in lastError; the
// order of the checks decides which error wins, so a read-only file that is also held open reports
// 5, not 32.
WriteFileHandle* Create(const Text& path, std::uint32_t attributes, bool shared) {
    auto fail = [](std::uint32_t error) -> WriteFileHandle* {
        Files().lastError = error;
        return nullptr;
    };
    const auto mapped = host::Map(path);
    if (!mapped || host::EndsWithSeparator(path)) return fail(host::kErrorPathNotFound);
    struct stat info;
    if (host::Stat(*mapped, &info)) {
        if (S_ISDIR(info.st_mode)) return fail(host::kErrorAccessDenied);
        const auto found = Files().attributes.find(*mapped);
        // No entry counts as no attributes. With 0x22 stored, asking for 0x20 is refused because
        // the hidden bit 0x02 is missing from the request, while asking for 0x22 passes.
        const std::uint32_t existing = found == Files().attributes.end() ? 0 : found->second;
        if (existing & host::kReadOnly) return fail(host::kErrorAccessDenied);
        // CREATE_ALWAYS refuses to replace a hidden or system file unless
        // the same attributes are asked for.
        if ((existing & (host::kHidden | host::kSystem)) & ~attributes) return fail(host::kErrorAccessDenied);
    }
    if (Files().heldOpen.count(*mapped) || Files().openHere.count(*mapped))
        return fail(host::kErrorSharingViolation);
    // A link at the name is never written through (Windows: opened itself
    // with FILE_FLAG_OPEN_REPARSE_POINT, and refused).
    struct stat own;
    // The stat above followed the link, so lstat is needed to see the link itself, even one whose
    // target is missing.
    if (::lstat(mapped->c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return fail(host::kErrorAccessDenied);
    // Opening empties an existing file at once, so each refusal above has to come first.
    // O_NOFOLLOW also makes the open itself fail if the last name is a link.
    const int fd = ::open(mapped->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(host::CreationError(*mapped));
    // The archive bit is set on each newly written file, as Windows does: a request of 0x80 is
    // stored as 0x20.
    Files().attributes[*mapped] = (attributes & host::kKeptBits) | host::kArchive;
    // A replaced file must not keep the creation time recorded for its predecessor.
    Files().creationTimes.erase(*mapped);
    if (!shared) Files().openHere.insert(*mapped);
    // The caller owns the handle and must give it to CloseFile, which closes the descriptor and
    // frees it.
    return new WriteFileHandle{fd, *mapped, shared};
}

}  // namespace

WriteFileHandle* CreateFileForWriting(const Text& path, std::uint32_t attributes) {
    host::CountFileChange();
    return Create(path, attributes, false);
}

// Logging does not count as a file change, so turning it on does not move the point of a simulated
// crash.
WriteFileHandle* CreateLogFile(const Text& path) {
    // Create overwrites the last error when it fails, so the earlier value is saved and put back.
    const std::uint32_t before = Files().lastError;
    WriteFileHandle* file = Create(path, 0x80, true);  // FILE_ATTRIBUTE_NORMAL
    Files().lastError = before;  // only the installation's files report here
    return file;
}

std::uint32_t LastFileError() { return Files().lastError; }
void ClearLastFileError() { Files().lastError = 0; }

// Each call on an unshared file counts as one change, whatever its size. False can follow a
// partial write, so the file may already hold the first bytes.
bool WriteToFile(WriteFileHandle* file, const void* data, std::size_t size) {
    if (!file->shared) host::CountFileChange();
    const bool limited = Files().writeLimit && !file->shared;
    std::size_t allowed = size;
    // Like a disk filling up: with 10 bytes left, a write of 16 stores 10, brings the limit to 0
    // and fails below with the disk-full error.
    if (limited && *Files().writeLimit < size) {
        allowed = static_cast<std::size_t>(*Files().writeLimit);
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    // A single write may take fewer bytes than asked, so the loop goes on from where it stopped;
    // an interrupted call is simply repeated.
    while (done < allowed) {
        const ssize_t wrote = ::write(file->fd, bytes + done, allowed - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (!file->shared) Files().lastError = errno == ENOSPC ? kErrorDiskFull : host::kErrorAccessDenied;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (limited) *Files().writeLimit -= done;
    if (done != size) {
        if (!file->shared) Files().lastError = kErrorDiskFull;
        return false;
    }
    return true;
}

bool IsDiskFile(WriteFileHandle*) { return true; }

bool SetFileTimes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                  std::uint64_t lastWrite) {
    // A zero time is left as it is.
    auto toTimespec = [](std::uint64_t fileTime) {
        timespec when{};
        if (fileTime == 0) {
            when.tv_nsec = UTIME_OMIT;
            return when;
        }
        // File times count 100-nanosecond units from 1601; the constant is the distance to 1970,
        // where host times start.
        const auto units = static_cast<std::int64_t>(fileTime) - 116444736000000000LL;
        std::int64_t seconds = units / 10000000;
        std::int64_t rest = units % 10000000;
        // Division rounds toward zero, but tv_nsec must not be negative. One unit before 1970
        // gives 0 seconds and -1, which becomes -1 seconds and 9999999 units, or 999999900
        // nanoseconds.
        if (rest < 0) {
            rest += 10000000;
            --seconds;
        }
        when.tv_sec = static_cast<time_t>(seconds);
        when.tv_nsec = static_cast<long>(rest * 100);
        return when;
    };
    // futimens expects the access time first, then the modification time.
    const timespec times[2] = {toTimespec(lastAccess), toTimespec(lastWrite)};
    if (::futimens(file->fd, times) != 0) return false;
    // POSIX offers no call to set a creation time, so it goes into the map that FileCreationTime
    // reads.
    if (creation) Files().creationTimes[file->hostPath] = creation;
    return true;
}

bool SetFileTimesAndAttributes(WriteFileHandle* file, std::uint64_t creation, std::uint64_t lastAccess,
                               std::uint64_t lastWrite, std::uint32_t attributes) {
    if (!SetFileTimes(file, creation, lastAccess, lastWrite)) return false;
    // Replaces the bits stored when the file was created, including the archive bit added there;
    // if no kept bit remains, the file reports as normal.
    const std::uint32_t bits = attributes & host::kKeptBits;
    if (bits) {
        Files().attributes[file->hostPath] = bits;
    } else {
        Files().attributes.erase(file->hostPath);
    }
    return true;
}

// Null is accepted. Once an unshared file is closed its path leaves the open set, so it can be
// moved, deleted or created again; the handle must not be used afterwards.
void CloseFile(WriteFileHandle* file) {
    if (!file) return;
    ::close(file->fd);
    if (!file->shared) Files().openHere.erase(file->hostPath);
    delete file;
}

// Unpacks the two packed 16-bit values and checks them; on false, fileTime is left untouched. The
// date 0x5A61 holds year 45, month 3 and day 1, which is 1 March 2025.
bool DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime, std::uint64_t* fileTime) {
    const int day = dosDate & 0x1F;
    const int month = (dosDate >> 5) & 0x0F;
    const int year = 1980 + (dosDate >> 9);
    // Seconds are stored in steps of two, so 29 means 58; the stored values 30 and 31 give 60 and
    // 62 and are refused below.
    const int second = (dosTime & 0x1F) * 2;
    const int minute = (dosTime >> 5) & 0x3F;
    const int hour = dosTime >> 11;
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1) return false;
    if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    // Days since 1970-01-01 (civil calendar).
    const int y = month <= 2 ? year - 1 : year;
    // The calendar repeats every 400 years, or 146097 days. Years are counted from March, so a
    // leap day falls at the end and does not shift the months before it.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int monthIndex = month > 2 ? month - 3 : month + 9;
    // The fraction adds up the month lengths from March: 0 for March, 31 for April, 61 for May.
    const int dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1 March 2025 the era is 5 and the day in it 25 * 365 + 6 - 0 + 0 = 9131, so 730485 +
    // 9131 - 719468 = 20148 days since 1970.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    // The time is taken as it stands, with no time zone applied.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    *fileTime = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000u;
    return true;
}

// Null for folders, missing files and files another program holds open. The caller closes the
// stream with fclose.
std::FILE* OpenFileForReading(const Text& path) {
    const auto mapped = host::Map(path);
    struct stat info;
    if (!mapped || !host::Stat(*mapped, &info) || S_ISDIR(info.st_mode)) return nullptr;
    if (Files().heldOpen.count(*mapped)) return nullptr;
    return std::fopen(mapped->c_str(), "rb");
}

int SeekFile(std::FILE* file, std::int64_t offset, int origin) {
    return ::fseeko(file, static_cast<off_t>(offset), origin);
}

std::int64_t TellFile(std::FILE* file) { return static_cast<std::int64_t>(::ftello(file)); }

}  // namespace zipsetup::platform
