// The largest package an installer may carry. The installer is a 32-bit
// program holding its package in a section of its own image, and the
// Windows loader maps the whole image into one free range of the process's
// address space before the program's first instruction. A 32-bit Windows
// gives a program 2 GB of it, with the system libraries mapped near the top
// and the stack and heaps near the bottom. In the emulated machine
// (make bench-product) installers of 2 GB started and installed both under
// WOW64, which gives the large-address-aware installer 4 GB, and in the
// 32-bit prefix, which gives it 3 GB as a 32-bit Windows started with /3GB
// does; neither shows the plain 2 GB. 1,500 MB installed in both and leaves
// a quarter of the 2 GB to the system libraries, the stack and the
// installer's own memory.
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
