// Paths past Windows' old limit of 260 characters. Windows 7 to 11 take
// any length in the extended form ("\\?\C:\..." or "\\?\UNC\server\..."),
// whatever the system's long-path switch says, and take it literally: no
// "." or ".." is resolved and "/" is no separator there. The file calls of
// both platforms pass long paths in that form, so an installation may go
// as deep as its members do.
#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace zipsetup::platform {

// Past this many characters a plain path is refused: MAX_PATH counts the
// terminating zero, and a folder needs room for an 8.3 name in it.
inline constexpr std::size_t kMaxPlainPath = 260;
inline constexpr std::size_t kMaxPlainFolderPath = 248;

// The length Windows counts for a GBK path: UTF-16 units.
std::size_t WindowsPathLength(const Text& path);

bool IsExtendedLengthPath(const Text& path);

// An absolute path of kMaxPlainFolderPath characters or more in the
// extended form, with "/" as "\", "." and ".." resolved and repeated
// separators dropped first as Windows would for the plain form. Shorter
// paths, relative ones and ones already extended as they are.
Text ExtendedLengthPath(const Text& path);

// The path without the extended form's prefix ("\\?\C:\..." is "C:\...").
Text WithoutExtendedPrefix(const Text& path);

}  // namespace zipsetup::platform
