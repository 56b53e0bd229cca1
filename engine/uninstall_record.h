// The record an uninstaller carries of the installation that wrote it: where
// the software went, what was written, where its entry and shortcut are. It
// is the uninstaller's package section, in the package's own tagged form
// with a digest over its data:
//
//   <卸载数据> fields </卸载数据> <完整性校验> digest </完整性校验>
//
// The listed paths are relative to the installation directory; a record
// that names anything outside it is refused as a whole.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

struct InstalledPath {
    Text path;  // relative to the installation directory, backslashes, no trailing one
    bool isFolder = false;
};

struct UninstallRecord {
    Text softwareName;
    Text installDir;      // ends in a backslash
    Text processesToEnd;  // as the package lists them
    Text shortcutFile;    // the desktop shortcut's full path; empty: none
    Text shortcutTarget;  // what it pointed at when made
    Text startMenuFile;   // the Start menu entry's full path; empty: none (and not written)
    Text startMenuTarget;
    std::int32_t registryRoot = 0;  // root code of the entry (3 or 4); 0: none written
    // The package's scope, which names the installation's run lock; records
    // of earlier versions do not carry it.
    enum class Scope { Unrecorded, Machine, User } scope = Scope::Unrecorded;
    std::vector<InstalledPath> paths;
};

// What a text field of the record may hold: no control byte and no angle
// bracket (every marker begins with one). No Windows path or program name
// holds either.
bool IsCarriedText(const Text& text);

// True when the bytes begin as a record does (an uninstaller, not an
// installer).
bool IsUninstallRecord(ByteSpan data);

Bytes AssembleUninstallRecord(const UninstallRecord& record, ByteSpan salt);

enum class RecordVerdict { Accepted, Damaged, PathOutside };
struct RecordReading {
    RecordVerdict verdict = RecordVerdict::Damaged;
    UninstallRecord record;  // filled when accepted
    Text refusedPath;        // the first path that lies outside
};
// Checks the digest, then the fields, so that AssembleUninstallRecord
// writes what is accepted back to the same record: the texts hold no
// control byte and no angle bracket, the registry root is 0, 3 or 4, the
// installation directory is absolute, and every path is a plain name below
// it (no drive, no leading backslash, no "." or ".." component, no byte a
// Windows name cannot hold).
RecordReading ReadUninstallRecord(ByteSpan data, ByteSpan salt);

// The installation is a user's own: as its package said, or (a record
// without the scope) where its entry went.
bool IsUserInstallation(const UninstallRecord& record);

// One name that Windows keeps as it is, without a backslash: what a
// software's name must be for its folder and its entry.
bool IsPlainName(const Text& name);

// Where the software's own folder and its uninstaller are.
Text SoftwareFolder(const Text& installDir, const Text& softwareName);
Text UninstallerPath(const Text& installDir, const Text& softwareName);
// The record file beside it.
Text UninstallRecordPath(const Text& installDir, const Text& softwareName);
// "<folder>\卸载.dat" for the folder of the program at `programPath`.
Text RecordBesideProgram(const Text& programPath);

// An uninstaller's record is at most this large (about 100,000 paths).
inline constexpr std::size_t kMaxRecordBytes = 32u << 20;
// The record file's bytes (up to kMaxRecordBytes); empty when it cannot be
// read.
Bytes ReadRecordFile(const Text& path);

}  // namespace zipsetup
