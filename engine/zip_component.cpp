#include "engine/zip_component.h"

#include <cmath>
#include <map>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "common/text.h"
#include "engine/directories.h"
#include "engine/file_attributes.h"
#include "engine/member_names.h"
#include "engine/member_times.h"
#include "engine/owned_handles.h"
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

// The member data read from the archive file and inflated here, piece by
// piece exactly as unzReadCurrentFile gives it (same pieces, same errors,
// output cut at the recorded uncompressed size), without its byte-by-byte
// copy of stored data and without the CRC-32, which is never compared. It
// reads through the same ArchiveFile as the ZIP reader.
class MemberDataReader {
public:
    explicit MemberDataReader(ArchiveFile* archive) : archive_(archive) {}
    ~MemberDataReader() {
        if (inflating_) inflateEnd(&stream_);
    }
    MemberDataReader(const MemberDataReader&) = delete;
    MemberDataReader& operator=(const MemberDataReader&) = delete;

    bool Usable() const { return archive_ != nullptr && archive_->Usable(); }

    // Starts on the current member, once unzOpenCurrentFile has accepted it.
    bool Start(unzFile zip, const unz_file_info64& info) {
        method_ = info.compression_method;
        if (method_ == Z_DEFLATED) {
            const int init = inflating_ ? inflateReset(&stream_) : inflateInit2(&stream_, -MAX_WBITS);
            if (init != Z_OK) return false;
            inflating_ = true;
        }
        position_ = unzGetCurrentFileZStreamPos64(zip);
        restCompressed_ = info.compressed_size;
        restUncompressed_ = info.uncompressed_size;
        stream_.avail_in = 0;
        return true;
    }

    // As unzReadCurrentFile: the number of bytes put into `out`, 0 at the
    // end of the data, below 0 on a read or inflate error.
    int Read(char* out, unsigned size) {
        if (size == 0) return 0;
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = size > restUncompressed_ ? static_cast<uInt>(restUncompressed_) : size;
        unsigned produced = 0;
        int err = Z_OK;
        while (stream_.avail_out > 0) {
            if (method_ == 0) {
                // Stored data is read straight into the caller's piece.
                if (restCompressed_ == 0) return static_cast<int>(produced);
                const uInt copy = restCompressed_ < stream_.avail_out ? static_cast<uInt>(restCompressed_)
                                                                      : stream_.avail_out;
                if (!ReadInput(stream_.next_out, copy)) return UNZ_ERRNO;
                position_ += copy;
                restCompressed_ -= copy;
                restUncompressed_ -= copy;
                stream_.avail_out -= copy;
                stream_.next_out += copy;
                produced += copy;
                continue;
            }
            if (stream_.avail_in == 0 && restCompressed_ > 0) {
                const uInt readThis = restCompressed_ < kInputBytes ? static_cast<uInt>(restCompressed_)
                                                                     : static_cast<uInt>(kInputBytes);
                if (!ReadInput(input_.data(), readThis)) return UNZ_ERRNO;
                position_ += readThis;
                restCompressed_ -= readThis;
                stream_.next_in = input_.data();
                stream_.avail_in = readThis;
            }
            if (method_ == Z_DEFLATED) {
                const uLong before = stream_.total_out;
                err = inflate(&stream_, Z_SYNC_FLUSH);
                if (err >= 0 && stream_.msg != nullptr) err = Z_DATA_ERROR;
                const uLong made = stream_.total_out - before;
                restUncompressed_ -= made;
                produced += static_cast<unsigned>(made);
                if (err == Z_STREAM_END) return static_cast<int>(produced);
                if (err != Z_OK) break;
            } else {
                return Z_STREAM_ERROR;  // no inflater for any other method
            }
        }
        return err == Z_OK ? static_cast<int>(produced) : err;
    }

private:
    // Compressed data is read in larger pieces than the 16384-byte copies
    // it inflates into: a quarter of the reads.
    static constexpr std::size_t kInputBytes = 65536;

    // Exactly `count` bytes from the member's current position.
    bool ReadInput(Bytef* into, uInt count) {
        return archive_->ReadThrough(static_cast<std::int64_t>(position_), into, count) == count;
    }

    ArchiveFile* archive_;
    z_stream stream_{};
    bool inflating_ = false;
    uLong method_ = 0;
    ZPOS64_T position_ = 0;
    ZPOS64_T restCompressed_ = 0;
    ZPOS64_T restUncompressed_ = 0;
    std::vector<Bytef> input_ = std::vector<Bytef>(kInputBytes);
};

// Copies the current member's data into a created file and sets its times,
// with its attributes reset to normal in the same request when the file
// system allows (*attributesSet). kExtractFailed when the data cannot be
// read or inflated, or a write fails; kExtractDamaged when what it gave
// does not match the CRC-32.
int CopyMemberData(unzFile zip, const unz_file_info64& info, platform::WriteFileHandle* file,
                   MemberDataReader* reader, std::vector<char>& buffer, bool* attributesSet) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return kExtractFailed;
    const bool direct = reader->Usable() && reader->Start(zip, info);
    bool ok = true;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const int got = direct ? reader->Read(buffer.data(), static_cast<unsigned>(buffer.size()))
                               : unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0) break;
        if (got < 0 || !platform::WriteToFile(file, buffer.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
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
        *attributesSet = platform::SetFileTimesAndAttributes(file, times.creation, times.lastAccess, times.lastWrite,
                                                             kFileAttributeNormal);
        if (!*attributesSet) platform::SetFileTimes(file, times.creation, times.lastAccess, times.lastWrite);
    }
    unzCloseCurrentFile(zip);
    if (!ok) return kExtractFailed;
    // A member that inflates but is not what was packed is damaged, never installed.
    return crc == info.crc ? kExtractSucceeded : kExtractDamaged;
}

// `placeCleared`: nothing is at the destination any more (the placement
// moved it aside), so there are no attributes to clear first.
int ExtractFileMember(unzFile zip, const unz_file_info64& info, const Text& destination, bool placeCleared,
                      MemberDataReader* reader, std::vector<char>& buffer) {
    // Clears read-only, hidden and system on a file already there.
    if (!placeCleared) platform::SetFileAttributes(destination, kFileAttributeNormal);
    OwnedWriteFile file(platform::CreateFileForWriting(destination, CreationAttributes(info)));
    if (!file) return kExtractFailed;
    bool attributesSet = false;
    const int copied = CopyMemberData(zip, info, file.get(), reader, buffer, &attributesSet);
    file.reset();
    if (copied != kExtractSucceeded) return copied;
    if (!attributesSet) platform::SetFileAttributes(destination, kFileAttributeNormal);
    return kExtractSucceeded;
}

// The folder a destination is in, without its trailing separator.
Text FolderOf(const Text& destination) {
    const std::int64_t end = ReverseFindText(destination, "\\");
    return end > 0 ? Left(destination, end - 1) : Text();
}

// Each member's header and name in order, while `visit` returns true; a
// header that cannot be read ends the walk (the extraction itself then
// stops there).
template <typename Visit>
void VisitMembers(unzFile zip, Visit visit) {
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char nameBuffer[kMaxMemberNameBytes] = {};
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= kMaxMemberNameBytes)
            return;
        if (!visit(info, BytesToText(ByteSpan(nameBuffer, info.size_filename)))) return;
    }
}

// The files that members would replace and another program holds open.
// Only files in folders that are there can be held: a folder is looked for
// once, not every file in it (a fresh installation has none).
std::vector<Text> FilesInUse(unzFile zip, const Text& targetDirectory) {
    std::vector<Text> held;
    std::map<Text, bool> folderThere;
    VisitMembers(zip, [&](const unz_file_info64& info, const Text& name) {
        // An unsafe name stops the extraction itself, before anything is written.
        if (IsDirectoryMember(info) || !MemberNameIsSafe(name)) return true;
        const Text destination = MemberDestination(targetDirectory, name);
        const Text folder = FolderOf(destination);
        auto known = folderThere.find(WindowsPathKey(folder));
        if (known == folderThere.end()) {
            // A drive's root (an installation straight into C:\ or \) is there.
            const bool root = folder.empty() || (folder.size() == 2 && folder[1] == ':');
            const std::uint32_t attributes = root ? platform::kAttributeDirectory : platform::FileAttributes(folder);
            const bool there = attributes != platform::kNoFileAttributes && (attributes & platform::kAttributeDirectory);
            known = folderThere.emplace(WindowsPathKey(folder), there).first;
        }
        if (known->second && platform::FileInUse(destination)) held.push_back(destination);
        return true;
    });
    return held;
}

// Every member's place, asked of the caller before anything is written.
bool MemberPlacesAccepted(unzFile zip, const Text& targetDirectory, const MemberPlacement& placement) {
    bool accepted = true;
    VisitMembers(zip, [&](const unz_file_info64& info, const Text& name) {
        if (!MemberNameIsSafe(name)) return true;  // refused by the extraction itself
        accepted = placement.checkMember(placement.context, MemberDestination(targetDirectory, name),
                                         IsDirectoryMember(info));
        return accepted;
    });
    return accepted;
}

// Walks the members from index 0 and extracts each, until a member's
// information cannot be read (normally past the last one) or one fails.
int ExtractMembers(unzFile zip, const Text& targetDirectory, int memberCount, const ExtractProgress& progress,
                   MemberDataReader* reader, std::vector<ExtractedMember>* extracted,
                   const MemberPlacement* placement) {
    // Every member's data goes through this one buffer.
    std::vector<char> buffer(kExtractCopyBufferBytes);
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
        const bool isFolder = IsDirectoryMember(info);
        if (placement && placement->cancelled && placement->cancelled(placement->context)) return kExtractCancelled;
        bool existed = false;
        if (placement) {
            const auto place = isFolder ? placement->placeFolder : placement->placeFile;
            if (!place(placement->context, destination, &existed)) return kExtractFailed;
        } else {
            // Files are looked for only when the caller keeps the list.
            existed = (isFolder || extracted) && platform::FileExists(WithoutTrailingSeparator(destination));
            if (isFolder && !existed && !CreateDirectoryLevels(destination)) return kExtractFailed;
        }
        if (!isFolder) {
            const int written = ExtractFileMember(zip, info, destination, placement != nullptr, reader, buffer);
            if (written != kExtractSucceeded) return written;
        }
        if (extracted)
            extracted->push_back(ExtractedMember{name, isFolder, info.uncompressed_size, existed});
        progress(ExtractPercentage(k, memberCount));
    }
}

}  // namespace

Text WithoutTrailingSeparator(const Text& path) {
    Text trimmed = path;
    if (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    return trimmed;
}

int ExtractPercentage(int k, int n) {
    if (n <= 0) return 0;
    return static_cast<int>(std::trunc(static_cast<double>(k) / static_cast<double>(n) * 100.0));
}

int ExtractZip(const Text& archivePath, const Text& targetDirectory, ExtractProgress progress) {
    return ExtractZip(archivePath, targetDirectory, progress, nullptr);
}

int ExtractZip(const Text& archivePath, const Text& targetDirectory, ExtractProgress progress,
               std::vector<ExtractedMember>* extracted, std::vector<Text>* filesInUse,
               const MemberPlacement* placement) {
    int result = kExtractFailed;
    int memberCount = 0;
    // Closed however the extraction is left.
    struct ClosesZip {
        unzFile zip = nullptr;
        ~ClosesZip() {
            if (zip) unzClose(zip);
        }
    } opened;
    if (archivePath.empty() || !platform::FileExists(archivePath)) {
        result = kExtractNoArchive;
    } else if (!platform::FileExists(targetDirectory) && !CreateDirectoryLevels(targetDirectory)) {
        result = kExtractFailed;
    } else if (!ArchiveHeaderPasses(archivePath)) {
        result = kExtractFailed;
    } else {
        zlib_filefunc64_def functions;
        ArchiveFile* archive = nullptr;
        FillArchiveFileFunctions(&functions, &archive);
        opened.zip = unzOpen2_64(archivePath.c_str(), &functions);
        const unzFile zip = opened.zip;
        const int counted = zip ? CountMembers(zip) : -1;
        if (counted >= 0 && placement && placement->checkMember &&
            !MemberPlacesAccepted(zip, targetDirectory, *placement))
            return kExtractPlaceRefused;
        if (counted >= 0 && filesInUse) *filesInUse = FilesInUse(zip, targetDirectory);
        if (counted >= 0 && filesInUse && !filesInUse->empty()) return kExtractFilesInUse;
        if (counted >= 0) {
            memberCount = counted;
            MemberDataReader reader(archive);
            result = ExtractMembers(zip, targetDirectory, memberCount, progress, &reader, extracted, placement);
        }
    }
    progress(ExtractPercentage(memberCount, memberCount));
    return result;
}

}  // namespace zipsetup
