// The ZIP extraction component (ZIP压缩): extracts an archive file into a
// directory, member by member, reporting its progress to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Extraction results.
constexpr int kExtractSucceeded = 1;
constexpr int kExtractFailed = 0;
constexpr int kExtractNoArchive = -1;
// Nothing was extracted: files the archive would replace are in use.
constexpr int kExtractFilesInUse = 2;
// A member's data does not match its CRC-32: the archive is damaged. The
// file written from it stays for the caller to undo.
constexpr int kExtractDamaged = 3;
// The caller asked to stop (a cancel).
constexpr int kExtractCancelled = 4;
// The caller refused a member's place before anything was written
// (MemberPlacement::checkMember).
constexpr int kExtractPlaceRefused = 5;

// Members are copied through one buffer of this size: large pieces, so a
// large file takes few writes (each one a request to the system).
constexpr std::size_t kExtractCopyBufferBytes = 1u << 20;

// Where an extraction reports how far it is: `report(context, percent)`,
// synchronously with a whole percentage (ExtractPercentage) after each
// member and once more at the end; it cannot stop the extraction. A null
// `report` is not called.
struct ExtractProgress {
    void (*report)(void* context, int percent) = nullptr;
    void* context = nullptr;
    void operator()(int percent) const {
        if (report) report(context, percent);
    }
};

// 1 when the member walk ended, 0 on a failure, -1 when nothing exists at
// the archive path. Files extracted before a failure stay.
int ExtractZip(const Text& archivePath, const Text& targetDirectory, ExtractProgress progress);

// The same, noting every member written (or found already there, for a
// folder) in `extracted` as it goes, with its uncompressed size.
struct ExtractedMember {
    Text name;  // as the archive names it
    bool isFolder = false;
    std::uint64_t size = 0;
    bool existedBefore = false;  // a file or folder was at its place already
};
// With `filesInUse`, every file a member would replace is first tried
// (platform::FileInUse); when another program holds any of them, nothing is
// extracted, they are listed there, and the result is kExtractFilesInUse:
// an upgrade replaces all of its files or none.
//
// With `placement`, the caller makes each folder member's folder and clears
// the way for each file member (an installation moves aside what it
// replaces and notes what it makes) and says whether the member was there
// before; either refusing stops the extraction with 0. A file's place is
// then clear: its attributes are not reset before it is created.
struct MemberPlacement {
    void* context = nullptr;
    bool (*placeFolder)(void* context, const Text& destination, bool* existed) = nullptr;
    bool (*placeFile)(void* context, const Text& destination, bool* existed) = nullptr;
    // Asked before each member; true stops with kExtractCancelled.
    bool (*cancelled)(void* context) = nullptr;
    // Asked for every member with a safe name before any is written; false
    // for any stops with kExtractPlaceRefused. Null: not asked.
    bool (*checkMember)(void* context, const Text& destination, bool isFolder) = nullptr;
};
int ExtractZip(const Text& archivePath, const Text& targetDirectory, ExtractProgress progress,
               std::vector<ExtractedMember>* extracted, std::vector<Text>* filesInUse = nullptr,
               const MemberPlacement* placement = nullptr);

// A destination without its trailing separator: a folder member's path as
// the file system names the folder.
Text WithoutTrailingSeparator(const Text& path);

// trunc((k / n) * 100.0) in double precision: 29 of 50 gives 57. For n = 0
// (no member counted) the value is 0: nothing was extracted.
int ExtractPercentage(int k, int n);

}  // namespace zipsetup
