// The largest package an installer may carry. The installer is a 32-bit
// program holding its package in a section of its own image, and the
// Windows loader maps the whole image into one free range of the process's
// address space before the program's first instruction; the range is
// bounded by the 2 GB a 32-bit Windows gives a process, less the system
// libraries mapped in it. The limit is the largest image measured to start
// in the emulated machine's 32-bit and 64-bit Windows (make bench-product),
// less a margin for a system that maps its libraries lower.
#pragma once

#include <cstdint>
#include <string>

namespace zipsetup::pack {

// Megabytes of 1,000,000 bytes, as the limit is stated to publishers.
inline constexpr std::uint64_t kMaxInstallerPackageMB = 1500;
inline constexpr std::uint64_t kMaxInstallerPackageBytes = kMaxInstallerPackageMB * 1000000;

// InputError naming `source`, the package's size and the limit, when a
// package of `bytes` bytes is too large to go into an installer.
void CheckInstallerPackageSize(std::uint64_t bytes, const std::string& source);

}  // namespace zipsetup::pack
