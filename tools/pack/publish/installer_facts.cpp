/*
 * Reads a finished installer back into plain facts. The file is checked as a PE image, its package
 * section is found and evaluated with the salt, and the package's fields become UTF-8 text, flags
 * and digests. A refused package still yields its name, version and uninstaller facts, but its
 * archive is not opened. For an accepted one the archive is turned into members once, and both the
 * run program and the list of PE files are taken from them.
 */
#include "tools/pack/publish/installer_facts.h"

#include <algorithm>

#include "package/archive_form.h"
#include "package/pe_sections.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "platform/codepage.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/exe/signature_report.h"
#include "tools/pack/exe/stub_and_salt.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/support/sha256.h"
#include "tools/pack/zip/member_checks.h"
#include "tools/pack/zip/zip_rewrite.h"

namespace zipsetup::pack {

const char kInstalledUninstallerName[] = "卸载.exe";

namespace {

std::string WindowsPath(const Text& gbkName) {
    std::string path = GbkToUtf8(gbkName);
    // Replaced after the conversion, since no byte of a multi-byte UTF-8 character can equal '/'.
    // "app/bin/a.exe" becomes "app\bin\a.exe".
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<ZipMember> StoredMembers(ByteSpan archiveField, const std::string& origin) {
    Bytes zip = IsSolidArchive(archiveField) ? DecompressSolid(archiveField, origin)
                                             : Bytes(reinterpret_cast<const char*>(archiveField.data),
                                                     archiveField.size);
    std::vector<ZipMember> members = MembersFromZip(std::move(zip), origin);
    // The callers take member.data for the file's content, to look for a PE header or to compute a
    // digest, so the members pass through StoreMembers before anyone reads them.
    StoreMembers(&members, origin);
    return members;
}

}  // namespace

std::vector<InstalledPeFile> PayloadPeFiles(const std::vector<ZipMember>& members) {
    std::vector<InstalledPeFile> files;
    for (const ZipMember& member : members) {
        if (member.isDirectory) continue;
        const ByteSpan data(member.data);
        // Judged by the bytes, not the name, so a library with an unusual extension is listed too.
        if (IsPeImage(data, nullptr)) files.push_back({WindowsPath(member.name), FindCertificateTable(data).present});
    }
    return files;
}

std::vector<InstalledPeFile> PayloadPeFiles(ByteSpan archiveField, const std::string& origin) {
    return PayloadPeFiles(StoredMembers(archiveField, origin));
}

InstallerFacts ReadInstallerFacts(const std::string& installerFile, const std::string& saltFile) {
    // `file` is a span over this view, so the view has to stay alive as long as the spans are
    // read.
    const FileView view = ViewWholeFile(PathFromUtf8(installerFile), "the installer");
    const ByteSpan file = view.bytes();
    std::string why;
    if (!IsPeImage(file, &why)) throw InputError(installerFile + ": not an installer: " + why);
    const ByteSpan package = FindSectionInFile(file, kPackageSectionName);
    if (package.empty())
        throw InputError(installerFile + ": not an installer made by zipsetup-pack (no package section " +
                         kPackageSectionName + ")");
    InstallerFacts facts;
    facts.sha256 = Sha256Hex(file);
    facts.hasSignature = FindCertificateTable(file).present;
    facts.machine = PeMachine(file);
    const Bytes salt = LoadSalt(saltFile);
    const PackageEvaluation evaluation = EvaluateSetupPackage(package, ByteSpan(salt));
    facts.packageAccepted = evaluation.verdict == PackageVerdict::Accepted;
    // The evaluation's fields are used only after acceptance; otherwise they are read straight
    // from the install data, so a refused package can still be named in a report.
    const PackageFields fields =
        facts.packageAccepted ? evaluation.fields : ReadPackageFields(evaluation.parts.installData);
    facts.name = GbkToUtf8(fields.softwareName);
    const UninstallSettings uninstall = ReadUninstallSettings(fields.uninstall);
    facts.uninstallEntry = uninstall.enabled;
    facts.displayVersion = GbkToUtf8(uninstall.displayVersion);
    facts.publisher = GbkToUtf8(uninstall.publisher);
    facts.userScope = fields.userScope;
    facts.arch = fields.arch;
    facts.startMenu = fields.startMenu;
    if (!fields.uninstaller.empty()) {
        // Signature and digest are taken from the decoded image, because that is the file found on
        // disk after installing, not the XZ stream.
        const Bytes image = DecompressUninstaller(fields.uninstaller);
        facts.uninstallerCarried = true;
        facts.uninstallerHasSignature = FindCertificateTable(ByteSpan(image)).present;
        facts.uninstallerSha256 = Sha256Hex(ByteSpan(image));
    }
    // After this return an empty peFiles or runProgram means "not read", not "none"; callers have
    // to look at packageAccepted first.
    if (!facts.packageAccepted) return facts;

    const std::vector<ZipMember> members = StoredMembers(fields.archive, installerFile + ": the archive");
    const Text run = ResolveRunProgram(fields.runAfterInstall, members);
    facts.desktopShortcut = !fields.shortcutSpec.empty() || !run.empty();
    for (const ZipMember& member : members) {
        // Both sides go through WindowsPath, so "app/a.exe" matches "app\a.exe". The loop does not
        // stop at a match: of two members with the same path, the last one's digest stays.
        if (member.isDirectory || run.empty() || WindowsPath(member.name) != WindowsPath(run)) continue;
        facts.runProgram = WindowsPath(member.name);
        facts.runProgramSha256 = Sha256Hex(ByteSpan(member.data));
    }
    facts.peFiles = PayloadPeFiles(members);
    return facts;
}

}  // namespace zipsetup::pack
