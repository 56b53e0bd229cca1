// zipsetup-pack uninstaller: the package's uninstaller alone, unsigned,
// for a signing service that takes files by hand (build takes it back with
// --uninstaller-file).
#include "package/setup_package.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/cli/package_inputs.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/inputs/input_checks.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"

namespace zipsetup::pack {

int RunUninstallerExport(const BuildOptions& o, std::ostream& out) {
    CheckSoftwareName(o.name);
    CheckExeDetails(o.Exe());
    const Bytes uninstaller = MakePackageUninstaller(o.name, o.Exe(), o.scope == kUserScope,
                                                     ByteSpan(BinaryFile(o.iconFile, "--icon")), ResolveStub(o.stubFile));
    WriteFileAtomically(PathFromUtf8(o.output), ByteSpan(uninstaller), true);
    out << "wrote " << o.output << ": the uninstaller of " << uninstaller.size()
        << " bytes, unsigned; sign it and give it back with build --uninstaller-file\n";
    return 0;
}

}  // namespace zipsetup::pack
