#include "engine/uninstall_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/gbk_characters.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/member_names.h"
#include "package/integrity_digest.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// One line a path: "F" or "D", a tab, the path. Windows names hold neither
// tabs nor line breaks.
constexpr char kFileKind = 'F';
constexpr char kFolderKind = 'D';
constexpr char kLineEnd[] = "\r\n";
constexpr char kUserScopeText[] = "user";
constexpr char kMachineScopeText[] = "machine";

struct RecordField {
    const char* start;
    const char* end;
    Text UninstallRecord::*text;  // null: not a plain text field
    bool onlyWhenSet = false;     // written only when not empty: records without it stay as they were
};
const RecordField kTextFields[] = {
    {texts::kMarkerSoftwareNameStart, texts::kMarkerSoftwareNameEnd, &UninstallRecord::softwareName},
    {texts::kMarkerInstallDirStart, texts::kMarkerInstallDirEnd, &UninstallRecord::installDir},
    {texts::kMarkerProcessesToEndStart, texts::kMarkerProcessesToEndEnd, &UninstallRecord::processesToEnd},
    {texts::kMarkerShortcutFileStart, texts::kMarkerShortcutFileEnd, &UninstallRecord::shortcutFile},
    {texts::kMarkerShortcutTargetStart, texts::kMarkerShortcutTargetEnd, &UninstallRecord::shortcutTarget},
    {texts::kMarkerStartMenuFileStart, texts::kMarkerStartMenuFileEnd, &UninstallRecord::startMenuFile, true},
    {texts::kMarkerStartMenuTargetStart, texts::kMarkerStartMenuTargetEnd, &UninstallRecord::startMenuTarget, true},
};

void AppendField(Bytes* to, const char* start, const Text& content, const char* end) {
    *to += start;
    *to += content;
    *to += end;
}

// Every byte between the markers: a zero byte stays, for the checks below
// to refuse, rather than ending the text early.
Text FieldText(ByteSpan data, const char* start, const char* end) {
    return FindBetween(data, MarkerBytes(start), MarkerBytes(end)).ToBytes();
}

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20; }

// A control byte, or one of the characters no Windows name holds. Each is a
// single byte, but '|' may also be the second byte of a two-byte character.
bool HoldsWhatNoNameHolds(const Text& name) {
    static constexpr char kNotInNames[] = "<>:\"/|?*";
    const auto isSecondByte = [](unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (IsGbkLeadByte(byte) && i + 1 < name.size() && isSecondByte(static_cast<unsigned char>(name[i + 1])))
            ++i;
        else if (IsControlByte(name[i]) || std::strchr(kNotInNames, name[i]) != nullptr)
            return true;
    }
    return false;
}


bool IsAbsolutePath(const Text& path) {
    const char drive = path.empty() ? '\0' : static_cast<char>(path[0] | 0x20);
    const bool local = path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' && path[2] == '\\';
    const bool network = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return local || network;
}

// A plain relative name: components separated by single backslashes, each a
// name Windows keeps as it is, nothing that leaves the directory.
bool IsPathInside(const Text& path) {
    if (path.empty() || !MemberNameIsSafe(path) || HoldsWhatNoNameHolds(path)) return false;
    for (const Text& component : SplitGbk(path, "\\"))
        if (component.empty()) return false;
    return true;
}

}  // namespace

// A zero byte would end the text where Windows reads it, and a marker inside
// a text would be read as the record's own.
bool IsCarriedText(const Text& text) {
    for (const char c : text)
        if (IsControlByte(c) || c == '<' || c == '>') return false;
    return true;
}

bool IsUserInstallation(const UninstallRecord& record) {
    if (record.scope != UninstallRecord::Scope::Unrecorded) return record.scope == UninstallRecord::Scope::User;
    return record.registryRoot == 3;  // HKEY_CURRENT_USER's root code
}

bool IsPlainName(const Text& name) { return IsPathInside(name) && SplitGbk(name, "\\").size() == 1; }

namespace {

// The list's lines, split at the bytes of the line end: neither is ever the
// second byte of a character, while the text search would take a name's
// last byte of 0x80 (a character of its own in Windows names) together with
// the line end after it.
std::vector<Text> ListLines(const Text& list) {
    constexpr std::size_t kLineEndSize = sizeof kLineEnd - 1;
    std::vector<Text> lines;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(kLineEnd, start), list.size());
        lines.push_back(list.substr(start, end - start));
        start = end + kLineEndSize;
    }
    return lines;
}

bool ReadPaths(const Text& list, std::vector<InstalledPath>* paths, Text* refused) {
    for (const Text& line : ListLines(list)) {
        InstalledPath entry;
        const bool formed = line.size() > 2 && (line[0] == kFileKind || line[0] == kFolderKind) && line[1] == '\t';
        entry.isFolder = formed && line[0] == kFolderKind;
        entry.path = formed ? line.substr(2) : line;
        if (!formed || !IsPathInside(entry.path)) {
            *refused = entry.path;
            return false;
        }
        paths->push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool IsUninstallRecord(ByteSpan data) {
    const ByteSpan start = MarkerBytes(texts::kMarkerRecordStart);
    return data.size >= start.size && std::memcmp(data.data, start.data, start.size) == 0;
}

Bytes AssembleUninstallRecord(const UninstallRecord& record, ByteSpan salt) {
    Bytes fields;
    for (const RecordField& field : kTextFields)
        if (!field.onlyWhenSet || !(record.*field.text).empty())
            AppendField(&fields, field.start, record.*field.text, field.end);
    AppendField(&fields, texts::kMarkerRegistryRootStart, std::to_string(record.registryRoot),
                texts::kMarkerRegistryRootEnd);
    Text list;
    for (const InstalledPath& entry : record.paths) {
        list += entry.isFolder ? kFolderKind : kFileKind;
        list += '\t';
        list += entry.path;
        list += kLineEnd;
    }
    AppendField(&fields, texts::kMarkerInstalledPathsStart, list, texts::kMarkerInstalledPathsEnd);
    if (record.scope != UninstallRecord::Scope::Unrecorded)
        AppendField(&fields, texts::kMarkerScopeStart, record.scope == UninstallRecord::Scope::User ? kUserScopeText : kMachineScopeText,
                    texts::kMarkerScopeEnd);

    Bytes data = texts::kMarkerRecordStart + fields + texts::kMarkerRecordEnd;
    data += texts::kMarkerDigestStart;
    data += ComputeIntegrityDigestWithSalt(ByteSpan(fields), salt);
    data += texts::kMarkerDigestEnd;
    return data;
}

RecordReading ReadUninstallRecord(ByteSpan data, ByteSpan salt) {
    RecordReading reading;
    std::int64_t after = -1;
    const ByteSpan fields = FindBetween(data, MarkerBytes(texts::kMarkerRecordStart), MarkerBytes(texts::kMarkerRecordEnd), 1,
                                        &after);
    if (after == -1) return reading;
    const Text stored = FieldText(data, texts::kMarkerDigestStart, texts::kMarkerDigestEnd);
    if (stored != ComputeIntegrityDigestWithSalt(fields, salt)) return reading;

    UninstallRecord record;
    for (const RecordField& field : kTextFields) {
        record.*field.text = FieldText(fields, field.start, field.end);
        if (!IsCarriedText(record.*field.text)) return reading;
    }
    const Text root = FieldText(fields, texts::kMarkerRegistryRootStart, texts::kMarkerRegistryRootEnd);
    if (root != "0" && root != "3" && root != "4") return reading;
    record.registryRoot = root[0] - '0';
    const Text scope = FieldText(fields, texts::kMarkerScopeStart, texts::kMarkerScopeEnd);
    if (scope == kUserScopeText) {
        record.scope = UninstallRecord::Scope::User;
    } else if (scope == kMachineScopeText) {
        record.scope = UninstallRecord::Scope::Machine;
    } else if (!scope.empty()) {
        return reading;
    }
    if (!IsAbsolutePath(record.installDir) || LastByte(record.installDir) != '\\') return reading;
    // The software's folder, which holds the uninstaller, is one name below
    // the installation directory.
    if (!IsPlainName(record.softwareName)) {
        reading.verdict = RecordVerdict::PathOutside;
        reading.refusedPath = record.softwareName;
        return reading;
    }
    if (!ReadPaths(FieldText(fields, texts::kMarkerInstalledPathsStart, texts::kMarkerInstalledPathsEnd),
                   &record.paths, &reading.refusedPath)) {
        reading.verdict = RecordVerdict::PathOutside;
        return reading;
    }
    reading.verdict = RecordVerdict::Accepted;
    reading.record = std::move(record);
    return reading;
}

Text SoftwareFolder(const Text& installDir, const Text& softwareName) { return installDir + softwareName; }

Text UninstallRecordPath(const Text& installDir, const Text& softwareName) {
    return SoftwareFolder(installDir, softwareName) + "\\" + texts::kUninstallRecordFileName;
}

Text RecordBesideProgram(const Text& programPath) {
    const std::int64_t lastBackslash = ReverseFindText(programPath, "\\");
    return (lastBackslash > 0 ? Left(programPath, lastBackslash) : Text()) + texts::kUninstallRecordFileName;
}

Bytes ReadRecordFile(const Text& path) {
    Bytes bytes;
    std::FILE* file = platform::OpenFileForReading(path);
    if (!file) return bytes;
    bytes.resize(kMaxRecordBytes + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // A larger file is no record of ours.
    if (bytes.size() > kMaxRecordBytes) bytes.clear();
    return bytes;
}

Text UninstallerPath(const Text& installDir, const Text& softwareName) {
    return SoftwareFolder(installDir, softwareName) + "\\" + texts::kUninstallerFileName;
}

}  // namespace zipsetup
