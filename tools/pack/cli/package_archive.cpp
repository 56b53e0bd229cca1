/*
 * Gathers the software's files as a list of zip members from one of three sources and turns them
 * into the bytes of the archive field. MakeArchive passes the one list through every step, and the
 * steps change it in place: times, signatures, checks, then packing as a zip or as a solid stream.
 * The order matters, since the checks have to see the members as they will be packed. When no
 * solid stream can be made, the same list is packed as a zip instead.
 */
#include "tools/pack/cli/package_archive.h"

#include <optional>
#include <vector>

#include "package/setup_package.h"
#include "platform/codepage.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/payload_signing.h"
#include "tools/pack/inputs/text_input.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/notices.h"
#include "tools/pack/zip/member_checks.h"
#include "tools/pack/zip/member_times.h"
#include "tools/pack/zip/platform_checks.h"
#include "tools/pack/zip/zip_compress.h"
#include "tools/pack/zip/zip_from_folder.h"
#include "tools/pack/zip/zip_names.h"
#include "tools/pack/zip/zip_rewrite.h"
#include "tools/pack/zip/zip_writer.h"

namespace zipsetup::pack {
namespace {

// The program to start and the shortcut target are looked for among the
// members; a miss is only a warning, as the program may come from elsewhere.
void WarnAboutProgramPaths(const BuildOptions& options, const std::vector<ZipMember>& members) {
    // A path that cannot be turned into GBK ends the check without a word, as nothing could be
    // compared with the members.
    Text run, shortcut;
    if (!Utf8ToGbk(options.runAfterInstall, &run) || !Utf8ToGbk(options.shortcutSpec, &shortcut)) return;
    for (const std::string& warning : ProgramPathWarnings(run, shortcut, members)) Warning(warning);
    const std::string machine = RunProgramMachineWarning(options.arch, run, members);
    if (!machine.empty()) Warning(machine);
}

// The installer writes paths of any length; what starts the software does
// not: the program to run and the shortcut's target must stay within
// Windows' old limit under the proposed folder, the rest is warned about.
void CheckInstalledPathLengths(const BuildOptions& options, const std::vector<ZipMember>& members) {
    Text run, shortcut;
    if (!Utf8ToGbk(options.runAfterInstall, &run) || !Utf8ToGbk(options.shortcutSpec, &shortcut)) return;
    // Path lengths are judged under the folder the installer would propose, which depends on the
    // architecture and on whether the scope is the user's.
    const Text proposal = DefaultProposal(options.arch, options.scope == kUserScope);
    CheckStartablePaths(proposal, run, shortcut, members);
    const std::string warning = LongPathWarning(proposal, members);
    if (!warning.empty()) Warning(FilesOrigin(options) + ": " + warning);
}

}  // namespace

// The order of the tests, --folder, then --files, then --zip, must match the one in MakeArchive,
// or messages would name a source that was not read.
std::string FilesOrigin(const BuildOptions& o) {
    if (!o.softwareFolder.empty()) return "--folder " + o.softwareFolder;
    return o.filesFolder.empty() ? "--zip " + o.zipFile : "--files " + o.filesFolder;
}

Bytes MakeArchive(const BuildOptions& options, ArchiveCompression compression, int effort, std::size_t* memberCount) {
    const bool solid = compression == ArchiveCompression::kSolid;
    // For a solid archive the members are gathered with the store level and `effort` goes to the
    // solid compressor; otherwise `effort` is the level each member is packed at.
    const int level = solid ? kStoreForSolid : effort;
    std::vector<ZipMember> members;
    const std::string origin = FilesOrigin(options);
    const std::optional<std::int64_t> epoch = SourceDateEpoch();
    if (!options.softwareFolder.empty()) {
        members = MembersFromSoftwareFolder(PathFromUtf8(options.softwareFolder),
                                            OptionTextToGbk(options.name, "--name"), level);
    } else if (!options.filesFolder.empty()) {
        members = MembersFromFolder(PathFromUtf8(options.filesFolder), level);
    } else {
        // The level plays no part in reading a zip, unlike the two folder sources.
        members = MembersFromZip(ReadWholeFile(PathFromUtf8(options.zipFile), "--zip"), origin);
        if (const std::size_t added = AddMissingFolderEntries(&members))
            Notice(origin + ": added " + std::to_string(added) + " folder " + (added == 1 ? "entry" : "entries") +
                   " the archive lacks (made file by file), as the installer makes folders only from their "
                   "entries");
    }
    if (epoch) ClampMemberTimes(*epoch, &members);
    // The signing itself happens inside this message's argument, so the Notice cannot be dropped
    // without dropping the signatures. It comes before the checks and the packing because it
    // changes the files' bytes.
    if (options.signPayload)
        Notice(origin + ": signed " +
               std::to_string(SignPayloadMembers(&members, options.signCommand, PathFromUtf8(options.output), level,
                                                 origin)) +
               " unsigned PE files of the software");
    CheckArchiveMembers(members, origin);
    const std::string loose = MembersOutsideAnyFolderWarning(members, origin, options.filesFolder, options.name);
    if (!loose.empty()) Warning(loose);
    WarnAboutProgramPaths(options, members);
    CheckInstalledPathLengths(options, members);
    *memberCount = members.size();
    if (!solid) return WriteZip(members);
    // Members read from --zip never saw the store level chosen above, so the list is brought to
    // that form here, before it is ordered and packed as one stream.
    StoreMembers(&members, origin);
    OrderForSolid(&members);
    // An empty result is the signal to fall back to a zip, not an error.
    Bytes stream = MakeSolidArchive(members, effort);
    if (!stream.empty()) return stream;
    // Rare: the stream's bytes hold a marker of the container.
    Notice(origin + ": the solid archive would hold a package marker; packed with --compression deflate instead");
    // The data is moved out first because CompressMemberData takes it separately from the member
    // it fills. The default deflate level is used, as `effort` was meant for the solid compressor.
    for (ZipMember& member : members) {
        Bytes data = std::move(member.data);
        CompressMemberData(std::move(data), &member, kDefaultDeflateLevel);
    }
    return WriteZip(members);
}

}  // namespace zipsetup::pack
