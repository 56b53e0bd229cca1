#include "tools/pack/stub_and_salt.h"

#include <algorithm>
#include <cctype>

#include "package/integrity_digest.h"
#include "package/pe_sections.h"
#include "tools/pack/file_io.h"
#include "tools/pack/host_glue.h"
#include "tools/pack/pack_error.h"

namespace zipsetup::pack {
namespace fs = std::filesystem;

constexpr char kDefaultStubName[] = "zipsetup-stub.exe";

fs::path ResolveStub(const std::string& stubOption) {
    if (!stubOption.empty()) return PathFromUtf8(stubOption);
    const fs::path self = OwnExecutablePath();
    const fs::path beside = self.empty() ? fs::path(kDefaultStubName) : self.parent_path() / kDefaultStubName;
    std::error_code ec;
    if (!fs::is_regular_file(beside, ec))
        throw InputError(std::string("no stub given, and there is no ") + kDefaultStubName + " beside the tool (" +
                         PathToUtf8(beside) + "): pass --stub STUB");
    return beside;
}

Bytes LoadSalt(const std::string& saltFileOption) {
    if (saltFileOption.empty()) return BuiltInIntegritySalt().ToBytes();
    Bytes salt = ReadWholeFile(PathFromUtf8(saltFileOption), "--salt-file");
    // The size must match exactly: a line break added by an editor would make 80 bytes of 79 and
    // is refused here, not trimmed.
    if (salt.size() != kIntegritySaltSize)
        throw InputError("--salt-file " + saltFileOption + ": holds " + std::to_string(salt.size()) +
                         " bytes; the integrity salt is exactly " + std::to_string(kIntegritySaltSize) +
                         " bytes (no line break at the end)");
    return salt;
}

bool IsExeName(const std::string& path) {
    // Keeps the subtraction below from wrapping around for short names; ".exe" alone passes.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // Taken as unsigned char because tolower is undefined for negative values, which the bytes of
    // a UTF-8 name can be where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".exe";
}

Bytes EmbedPackage(const Bytes& stub, const std::string& stubShown, const Bytes& package) {
    Bytes installer;
    std::string error;
    if (!AddSection(stub, kPackageSectionName, ByteSpan(package), &installer, &error))
        ThrowPeEditError("the stub " + stubShown + " cannot take the package: ", error);
    // Looks the section up in the finished file and compares its content with the package, so an
    // installer that would not give it back is never returned.
    if (!SameBytes(FindSectionInFile(ByteSpan(installer), kPackageSectionName), ByteSpan(package)))
        throw InputError("the stub " + stubShown + ": the package would not read back from the installer");
    return installer;
}

}  // namespace zipsetup::pack
