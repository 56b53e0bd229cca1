#include "tools/pack/exe/stub_and_salt.h"

#include <algorithm>
#include <cctype>

#include "package/integrity_digest.h"
#include "package/pe_sections.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace fs = std::filesystem;

namespace {

constexpr char kDefaultStubName[] = "zipsetup-stub.exe";

// Each stub's name in the bundle, and its place in the build tree relative
// to the native tool's folder.
struct StubPlace {
    const char* name;
    const char* inBuildTree;
};
constexpr StubPlace kStubPlaces[] = {
    {"zipsetup-stub.exe", "../../../win32/platform/win32/zipsetup-stub.exe"},
    {"zipsetup-stub-x86_64.exe", "../../../win64/platform/win32/zipsetup-stub.exe"},
};

const StubPlace* KnownStub(const std::string& name) {
    for (const StubPlace& place : kStubPlaces)
        if (name == place.name) return &place;
    return nullptr;
}

}  // namespace

std::vector<fs::path> StubCandidates(const fs::path& toolFolder, const std::string& name) {
    std::vector<fs::path> candidates = {toolFolder / name};
    if (const StubPlace* place = KnownStub(name))
        candidates.push_back((toolFolder / place->inBuildTree).lexically_normal());
    return candidates;
}

fs::path ResolveStub(const std::string& stubOption) {
    std::error_code ec;
    const fs::path given = PathFromUtf8(stubOption);
    // A file that is there wins; a bare known name is looked for.
    if (!stubOption.empty() && (fs::exists(given, ec) || !KnownStub(stubOption) || given.has_parent_path()))
        return given;
    const std::string name = stubOption.empty() ? kDefaultStubName : stubOption;
    const fs::path self = OwnExecutablePath();
    const fs::path folder = self.empty() ? fs::current_path(ec) : self.parent_path();
    std::string tried;
    for (const fs::path& candidate : StubCandidates(folder, name)) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
        tried += (tried.empty() ? "" : ", ") + PathToUtf8(candidate);
    }
    throw InputError((stubOption.empty() ? std::string("no stub given, and ") : "--stub " + stubOption + ": ") +
                     "there is no " + name + " beside the tool or in its build tree (looked at " + tried +
                     "): use the release bundle, which holds the stubs beside the tool, build the stub (make "
                     "build), or pass --stub STUB");
}

Bytes LoadSalt(const std::string& saltFileOption) {
    if (saltFileOption.empty()) return BuiltInIntegritySalt().ToBytes();
    Bytes salt = ReadWholeFile(PathFromUtf8(saltFileOption), "--salt-file");
    if (salt.size() != kIntegritySaltSize)
        throw InputError("--salt-file " + saltFileOption + ": holds " + std::to_string(salt.size()) +
                         " bytes; the integrity salt is exactly " + std::to_string(kIntegritySaltSize) +
                         " bytes (no line break at the end)");
    return salt;
}

bool IsExeName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".exe";
}

Bytes EmbedPackage(const Bytes& stub, const std::string& stubShown, const Bytes& package) {
    Bytes installer;
    std::string error;
    if (!AddSection(stub, kPackageSectionName, ByteSpan(package), &installer, &error))
        ThrowPeEditError("the stub " + stubShown + " cannot take the package: ", error);
    if (!SameBytes(FindSectionInFile(ByteSpan(installer), kPackageSectionName), ByteSpan(package)))
        throw InputError("the stub " + stubShown + ": the package would not read back from the installer");
    return installer;
}

}  // namespace zipsetup::pack
