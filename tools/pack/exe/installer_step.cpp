#include "tools/pack/exe/installer_step.h"

#include "tools/pack/exe/installer_limit.h"
#include "tools/pack/exe/sign_command.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"

namespace zipsetup::pack {

InstallerStub LoadInstallerStub(const std::string& stubOption) {
    InstallerStub stub;
    stub.path = ResolveStub(stubOption);
    stub.shown = PathToUtf8(stub.path);
    stub.bytes = ReadWholeFile(stub.path, "--stub");
    return stub;
}

Bytes MakeFinishedInstaller(const InstallerStub& stub, const Bytes& package, const std::string& packageOrigin,
                            const ExeDetails& details, const std::filesystem::path& output,
                            const std::string& signCommand, std::string* iconNote) {
    CheckInstallerPackageSize(package.size(), packageOrigin);
    Bytes installer = MakeInstaller(stub.bytes, stub.shown, package, details, PathToUtf8(output.filename()), iconNote);
    // Signed last: nothing changes the installer after its signature.
    if (!signCommand.empty()) installer = SignBytes(signCommand, ByteSpan(installer), output, "the installer");
    return installer;
}

}  // namespace zipsetup::pack
