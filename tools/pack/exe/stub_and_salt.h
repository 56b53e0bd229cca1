// The inputs the build and embed commands share: the stub executable, the
// integrity salt, and putting a package into a stub.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

// The stubs the tool finds by name: zipsetup-stub.exe (i686, the default)
// and zipsetup-stub-x86_64.exe, beside the tool (in the release bundle, and
// in a Windows build's folder), else in the build tree of the Makefile's
// layout (build/native/tools/pack/ beside build/win32/ and build/win64/).
// --stub names a stub file, or one of these names.
std::filesystem::path ResolveStub(const std::string& stubOption);

// The places ResolveStub looks for a stub of this name next to the tool
// at `toolFolder`, in order.
std::vector<std::filesystem::path> StubCandidates(const std::filesystem::path& toolFolder, const std::string& name);

// The 79 bytes of --salt-file, or the salt built into the tool.
Bytes LoadSalt(const std::string& saltFileOption);

// True when `path` ends in ".exe", whatever the case.
bool IsExeName(const std::string& path);

// The stub with the package in its section, checked to give the package
// back byte for byte.
Bytes EmbedPackage(const Bytes& stub, const std::string& stubShown, const Bytes& package);

}  // namespace zipsetup::pack
