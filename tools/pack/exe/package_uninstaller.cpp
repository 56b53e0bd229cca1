#include "tools/pack/exe/package_uninstaller.h"

#include <lzma.h>

#include <string>

#include "package/pe_format.h"
#include "package/pe_sections.h"
#include "platform/codepage.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/exe/sign_command.h"
#include "tools/pack/exe/signature_report.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/exe/signed_image.h"

namespace zipsetup::pack {

namespace fs = std::filesystem;

namespace {

constexpr char kUninstallerProgramName[] = "zipsetup-uninstaller.exe";

}  // namespace

fs::path UninstallerProgramBeside(const fs::path& stub) {
    const fs::path folder = stub.has_parent_path() ? stub.parent_path() : fs::path();
    // The release bundle keeps both architectures in one folder:
    // zipsetup-stub-x86_64.exe beside zipsetup-uninstaller-x86_64.exe.
    const std::string stubName = PathToUtf8(stub.filename());
    const std::string stubStem = "zipsetup-stub-";
    if (stubName.compare(0, stubStem.size(), stubStem) == 0) {
        const fs::path named = folder / PathFromUtf8("zipsetup-uninstaller-" + stubName.substr(stubStem.size()));
        std::error_code ec;
        if (fs::is_regular_file(named, ec)) return named;
    }
    return folder / kUninstallerProgramName;
}

Bytes MakePackageUninstaller(const std::string& name, const ExeDetails& details, bool userScope, ByteSpan iconBytes,
                             const fs::path& stub) {
    const fs::path program = UninstallerProgramBeside(stub);
    std::error_code ec;
    if (!fs::is_regular_file(program, ec))
        throw InputError("--uninstall: there is no " + std::string(kUninstallerProgramName) + " beside the stub (" +
                         PathToUtf8(program) + "); it is built with the stub, in the same folder");
    return MakeUninstallerExe(ReadWholeFile(program, "the uninstaller program"), PathToUtf8(program), iconBytes,
                              name, details, userScope);
}

Bytes FinalUninstaller(const Bytes& made, const std::string& uninstallerFile, const std::string& signCommand,
                       const std::string& output) {
    if (!uninstallerFile.empty()) {
        Bytes given = ReadWholeFile(PathFromUtf8(uninstallerFile), "--uninstaller-file");
        if (!SameImageApartFromSignature(ByteSpan(given), ByteSpan(made)))
            throw InputError("--uninstaller-file " + uninstallerFile +
                             ": not this package's uninstaller apart from a signature; write it with "
                             "`zipsetup-pack uninstaller` from the same settings, sign it, and give it back");
        return given;
    }
    if (signCommand.empty()) return made;
    return SignBytes(signCommand, ByteSpan(made), PathFromUtf8(output), "the uninstaller");
}

Bytes CompressUninstaller(ByteSpan image) {
    // The x86 filter before LZMA2, with a dictionary no larger than the
    // image needs, so the installer decodes it in little memory.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 9);
    options.dict_size = 1u << 20;
    const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options},
                                   {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(lzma_stream_buffer_bound(image.size), '\0');
    std::size_t size = 0;
    if (lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC32, nullptr, image.data,
                                  image.size, reinterpret_cast<std::uint8_t*>(&out[0]), &size,
                                  out.size()) != LZMA_OK)
        throw OutputError("the uninstaller could not be compressed");
    out.resize(size);
    return out;
}

Bytes DecompressUninstaller(ByteSpan stream) { return DecompressSolid(stream, "the package's uninstaller"); }

}  // namespace zipsetup::pack
