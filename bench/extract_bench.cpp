// ExtractZip on the simulated platform with real files, timed on its own.
//
//   extract_bench ROOT ARCHIVE TARGET
//
// ROOT is the host folder standing for C:\; ARCHIVE and TARGET are Windows
// paths under it (C:\...). Prints the result code, the member count seen by
// the progress events and the seconds the call took.
#include <chrono>
#include <cstdio>

#include "engine/zip_component.h"
#include "platform/host/host_platform.h"

namespace {
int progressEvents = 0;
const zipsetup::ExtractProgress CountProgress{[](void* count, int) { ++*static_cast<int*>(count); },
                                              &progressEvents};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: extract_bench ROOT ARCHIVE TARGET\n");
        return 2;
    }
    zipsetup::host::SetRootFolder(argv[1]);
    zipsetup::host::ResetHostPlatform();
    const auto start = std::chrono::steady_clock::now();
    const int result = zipsetup::ExtractZip(argv[2], argv[3], CountProgress);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %d %.6f\n", result, progressEvents - 1, seconds);
    return result == zipsetup::kExtractSucceeded ? 0 : 1;
}
