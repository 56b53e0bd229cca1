// The inputs the build and embed commands share: the stub executable, the
// integrity salt, and putting a package into a stub.
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// The stub named by --stub, or zipsetup-stub.exe beside the tool.
std::filesystem::path ResolveStub(const std::string& stubOption);

// The 79 bytes of --salt-file, or the salt built into the tool.
Bytes LoadSalt(const std::string& saltFileOption);

// True when `path` ends in ".exe", whatever the case.
bool IsExeName(const std::string& path);

// The stub with the package in its section, checked to give the package
// back byte for byte.
Bytes EmbedPackage(const Bytes& stub, const std::string& stubShown, const Bytes& package);

}  // namespace zipsetup::pack
