#include "tools/pack/support/pack_progress.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace zipsetup::pack {
namespace {

using Clock = std::chrono::steady_clock;

struct State {
    std::mutex mutex;
    bool on = false;
    bool terminal = false;
    Clock::time_point start = Clock::now();
    Clock::time_point lastShown;
    const char* what = "";
    std::uint64_t totalFiles = 0, totalBytes = 0, files = 0, bytes = 0;
    int tenthShown = -1;
    std::uint64_t bytesShown = 0;
    bool shownAtAll = false;
};

State& Shared() {
    static State state;
    return state;
}

double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void Show(State& s, bool last) {
    const int percent = s.totalBytes ? static_cast<int>(100 * s.bytes / s.totalBytes) : 100;
    const double seconds = std::chrono::duration<double>(Clock::now() - s.start).count();
    char files[64] = "";
    if (s.totalFiles)
        std::snprintf(files, sizeof files, " %llu of %llu files,", static_cast<unsigned long long>(s.files),
                      static_cast<unsigned long long>(s.totalFiles));
    std::fprintf(stderr, "%szipsetup-pack: %s%s %.1f of %.1f MB (%d %%), %.0f s%s", s.terminal ? "\r" : "",
                 s.what, files, Megabytes(s.bytes), Megabytes(s.totalBytes), percent, seconds,
                 s.terminal && !last ? "" : "\n");
    std::fflush(stderr);
    s.bytesShown = s.bytes;
    s.shownAtAll = true;
}

}  // namespace

void EnableProgress(bool on, bool terminal) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.on = on;
    s.terminal = terminal;
    s.start = Clock::now();
}

void BeginProgress(const char* what, std::uint64_t totalFiles, std::uint64_t totalBytes) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.what = what;
    s.totalFiles = totalFiles;
    s.totalBytes = totalBytes;
    s.files = s.bytes = 0;
    s.tenthShown = -1;
    s.shownAtAll = false;
}

void AddProgress(std::uint64_t files, std::uint64_t bytes) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.files += files;
    s.bytes += bytes;
    if (!s.on) return;
    const Clock::time_point now = Clock::now();
    const int tenth = s.totalBytes ? static_cast<int>(10 * s.bytes / s.totalBytes) : 10;
    // A terminal's line is redrawn at most ten times a second; a log gets
    // a line at each tenth.
    if (s.terminal ? now - s.lastShown < std::chrono::milliseconds(100) : tenth == s.tenthShown) return;
    s.lastShown = now;
    s.tenthShown = tenth;
    Show(s, false);
}

void EndProgress() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A log has its last line already when the last tenth was shown; a
    // terminal's line is ended.
    if (s.on && (s.terminal || !s.shownAtAll || s.bytesShown != s.bytes)) Show(s, true);
}

double BuildSeconds() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::chrono::duration<double>(Clock::now() - s.start).count();
}

}  // namespace zipsetup::pack
