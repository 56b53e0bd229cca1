// What a build shows while it works, on stderr: on a terminal one line
// rewritten in place, else (with --progress) a line at each tenth; nothing
// when turned off. Workers report from any thread.
#pragma once

#include <cstdint>

namespace zipsetup::pack {

// Shown when `on` (--progress, or stderr is a terminal), in place when
// `terminal`. Also starts the build's clock.
void EnableProgress(bool on, bool terminal);

// A phase ("reading", "compressing") of `totalFiles` files (0: files are
// not counted in it) and `totalBytes`.
void BeginProgress(const char* what, std::uint64_t totalFiles, std::uint64_t totalBytes);
void AddProgress(std::uint64_t files, std::uint64_t bytes);
// Ends the phase's line.
void EndProgress();

// Seconds since EnableProgress.
double BuildSeconds();

}  // namespace zipsetup::pack
