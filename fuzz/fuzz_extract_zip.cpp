// libFuzzer target: ExtractZip on arbitrary archive bytes, on the simulated
// platform with real files. Each input is written as C:\a.zip into a fresh
// drive C: and extracted into C:\t. Afterwards nothing may exist outside
// C:\t but the archive itself, and the result and the progress events must
// keep the component's contract.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/zip_component.h"
#include "fuzz/host_tree.h"
#include "platform/host/host_platform.h"

namespace {

using zipsetup::fuzz::RemoveTree;

std::string& Sandbox() {
    static std::string folder;
    return folder;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

std::vector<int> progress;
const zipsetup::ExtractProgress RecordProgress{
    [](void* seen, int percent) { static_cast<std::vector<int>*>(seen)->push_back(percent); }, &progress};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory-backed folder when there is one: every input creates and
    // removes a small tree.
    char pattern[] = "/dev/shm/zipsetup-fuzz-XXXXXX";
    char fallback[] = "/tmp/zipsetup-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) made = ::mkdtemp(fallback);
    if (!made) std::abort();
    Sandbox() = made;
    // Removed when the fuzzer ends normally.
    std::atexit([] { RemoveTree(Sandbox()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // sandbox/outside stays empty; sandbox/c is drive C:.
    const std::string outside = Sandbox() + "/outside";
    const std::string drive = outside + "/c";
    RemoveTree(outside);
    ::mkdir(outside.c_str(), 0755);
    ::mkdir(drive.c_str(), 0755);
    ::mkdir((drive + "/t").c_str(), 0755);
    {
        std::FILE* archive = std::fopen((drive + "/a.zip").c_str(), "wb");
        if (!archive) std::abort();
        if (size) std::fwrite(data, 1, size, archive);
        std::fclose(archive);
    }
    zipsetup::host::SetRootFolder(drive);
    zipsetup::host::ResetHostPlatform();

    progress.clear();
    const int result = zipsetup::ExtractZip("C:\\a.zip", "C:\\t", RecordProgress);

    // The archive exists; a member whose data does not match its CRC-32 is damaged.
    if (result != zipsetup::kExtractSucceeded && result != zipsetup::kExtractFailed &&
        result != zipsetup::kExtractDamaged)
        __builtin_trap();
    // Percentages climb, stay within 0..100, and the last event is the final one.
    if (progress.empty()) __builtin_trap();
    for (std::size_t i = 0; i < progress.size(); ++i) {
        if (progress[i] < 0 || progress[i] > 100) __builtin_trap();
        if (i && progress[i] < progress[i - 1]) __builtin_trap();
    }
    if (progress.size() > 1 && progress.back() != 100) __builtin_trap();
    // Nothing outside the target: the drive holds the archive and the target
    // folder, the folder around it nothing but the drive.
    const std::vector<std::string> aroundDrive = Entries(outside);
    if (aroundDrive.size() != 1 || aroundDrive[0] != "c") __builtin_trap();
    for (const std::string& name : Entries(drive))
        if (name != "a.zip" && name != "t") __builtin_trap();
    struct stat info;
    if (::lstat((drive + "/t").c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) __builtin_trap();
    if (::lstat((drive + "/a.zip").c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) != size)
        __builtin_trap();
    return 0;
}
