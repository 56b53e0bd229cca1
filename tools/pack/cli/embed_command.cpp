// zipsetup-pack embed: package bytes put into a stub, unchanged.
#include <filesystem>

#include "tools/pack/cli/commands.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/installer_limit.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"

namespace zipsetup::pack {

int RunEmbed(const EmbedOptions& o, std::ostream& out) {
    // Refused by its size on disk before it is read.
    std::error_code ec;
    const std::uintmax_t packageFileSize = std::filesystem::file_size(PathFromUtf8(o.packageFile), ec);
    if (!ec) CheckInstallerPackageSize(packageFileSize, "--package " + o.packageFile);
    const Bytes package = ReadWholeFile(PathFromUtf8(o.packageFile), "--package");
    const std::filesystem::path stubPath = ResolveStub(o.stubFile);
    const Bytes stub = ReadWholeFile(stubPath, "--stub");
    CheckExeDetails(o.exe);
    std::string iconNote;
    const Bytes installer = MakeInstaller(stub, PathToUtf8(stubPath), package, o.exe,
                                          PathToUtf8(PathFromUtf8(o.output).filename()), &iconNote);
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(installer), true);
    out << "wrote " << o.output << ": installer of " << installer.size() << " bytes with a package of "
        << package.size() << " bytes\n";
    if (!iconNote.empty()) out << "note: " << iconNote << "\n";
    return 0;
}

}  // namespace zipsetup::pack
