#include "engine/zip_component.h"

#include <cmath>
#include <vector>

#include <unzip.h>

#include "common/text.h"
#include "engine/directories.h"
#include "engine/file_attributes.h"
#include "engine/member_names.h"
#include "engine/member_times.h"
#include "engine/zip_file_io.h"
#include "engine/zip_header_check.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kDosDirectoryBit = 0x10;
constexpr std::uint32_t kUnixDirectoryBit = 0x40000000;

bool IsDirectoryMember(const unz_file_info64& info) {
    return (info.external_fa & (kDosDirectoryBit | kUnixDirectoryBit)) != 0;
}

// The attributes a file member is created with; the extraction resets them
// to normal afterwards.
std::uint32_t CreationAttributes(const unz_file_info64& info) {
    const std::uint32_t attributes =
        info.external_fa & (kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem |
                            kFileAttributeArchive);
    return attributes ? attributes : kFileAttributeNormal;
}

// Number of members whose information reads one after the other, or -1 when
// an error interrupts the count.
int CountMembers(unzFile zip) {
    int count = 0;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return -1;
        }
        ++count;
        status = unzGoToNextFile(zip);
    }
    return status == UNZ_END_OF_LIST_OF_FILE ? count : -1;
}

// Copies the current member's data into a created file and sets its times.
// False when the data cannot be read or inflated, or a write fails.
bool CopyMemberData(unzFile zip, const unz_file_info64& info, platform::WriteFileHandle* file) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::vector<char> buffer(kExtractCopyBufferBytes);
    bool ok = true;
    for (;;) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0) break;
        if (got < 0 || !platform::WriteToFile(file, buffer.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    if (ok && platform::IsDiskFile(file)) {
        Bytes extra;
        const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
        if (extraSize > 0) {
            extra.resize(static_cast<std::size_t>(extraSize));
            const int read = unzGetLocalExtrafield(zip, &extra[0], static_cast<unsigned>(extraSize));
            extra.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        }
        const auto dosDate = static_cast<std::uint16_t>(info.dosDate >> 16);
        const auto dosTime = static_cast<std::uint16_t>(info.dosDate & 0xFFFF);
        const MemberFileTimes times = MemberTimes(dosDate, dosTime, extra);
        platform::SetFileTimes(file, times.creation, times.lastAccess, times.lastWrite);
    }
    // The CRC-32 is not compared: a mismatch here is ignored.
    unzCloseCurrentFile(zip);
    return ok;
}

bool ExtractFileMember(unzFile zip, const unz_file_info64& info, const Text& destination) {
    // Clears read-only, hidden and system on a file already there.
    platform::SetFileAttributes(destination, kFileAttributeNormal);
    platform::WriteFileHandle* file =
        platform::CreateFileForWriting(destination, CreationAttributes(info));
    if (!file) return false;
    const bool copied = CopyMemberData(zip, info, file);
    platform::CloseFile(file);
    if (!copied) return false;
    platform::SetFileAttributes(destination, kFileAttributeNormal);
    return true;
}

// Walks the members from index 0 and extracts each, until a member's
// information cannot be read (normally past the last one) or one fails.
int ExtractMembers(unzFile zip, const Text& targetDirectory, int memberCount,
                   void (*progress)(int)) {
    for (int k = 0;; ++k) {
        const int moved = k == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        if (moved != UNZ_OK) return kExtractSucceeded;
        unz_file_info64 info;
        char nameBuffer[kMaxMemberNameBytes] = {};
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            return kExtractSucceeded;
        }
        if (info.size_filename >= kMaxMemberNameBytes) return kExtractFailed;
        // The name ends at its first zero byte, as the file system sees it.
        const Text name = BytesToText(ByteSpan(nameBuffer, info.size_filename));
        if (!MemberNameIsSafe(name)) return kExtractFailed;
        const Text destination = MemberDestination(targetDirectory, name);
        if (IsDirectoryMember(info)) {
            if (!platform::FileExists(destination) && !CreateDirectoryLevels(destination)) {
                return kExtractFailed;
            }
        } else if (!ExtractFileMember(zip, info, destination)) {
            return kExtractFailed;
        }
        if (progress) progress(ExtractPercentage(k, memberCount));
    }
}

}  // namespace

int ExtractPercentage(int k, int n) {
    if (n <= 0) return 0;
    return static_cast<int>(std::trunc(static_cast<double>(k) / static_cast<double>(n) * 100.0));
}

int ZipComponent::ExtractZip(const Text& archivePath, const Text& targetDirectory) {
    int result = kExtractFailed;
    int memberCount = 0;
    unzFile zip = nullptr;
    if (archivePath.empty() || !platform::FileExists(archivePath)) {
        result = kExtractNoArchive;
    } else if (!platform::FileExists(targetDirectory) && !CreateDirectoryLevels(targetDirectory)) {
        result = kExtractFailed;
    } else if (!ArchiveHeaderPasses(archivePath)) {
        result = kExtractFailed;
    } else {
        zlib_filefunc64_def functions;
        FillPlatformFileFunctions(&functions);
        zip = unzOpen2_64(archivePath.c_str(), &functions);
        const int counted = zip ? CountMembers(zip) : -1;
        if (counted >= 0) {
            memberCount = counted;
            result = ExtractMembers(zip, targetDirectory, memberCount, extractProgress);
        }
    }
    if (extractProgress) extractProgress(ExtractPercentage(memberCount, memberCount));
    if (zip) unzClose(zip);
    return result;
}

ZipComponent& ZipCompressionComponent() {
    static ZipComponent component;
    return component;
}

}  // namespace zipsetup
