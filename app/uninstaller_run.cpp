#include "app/uninstaller_run.h"

#include <string>
#include <vector>

#include "app/installer_state.h"
#include "common/command_line.h"
#include "common/gbk_texts.h"
#include "common/run_outcome.h"
#include "common/text.h"
#include "engine/registry.h"
#include "engine/install_plan.h"
#include "engine/link_check.h"
#include "engine/run_lock.h"
#include "engine/steps/change_journal.h"
#include "engine/uninstall.h"
#include "engine/uninstall_entry.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

enum SwitchIndex { kSilent, kQuestion, kHelp, kCleanup };
const std::vector<SwitchRule>& UninstallerSwitchTable() {
    static const std::vector<SwitchRule> table = {
        {"S", SwitchKind::Flag}, {"?", SwitchKind::Flag}, {"HELP", SwitchKind::Flag}, {"CLEANUP", SwitchKind::Value}};
    return table;
}

// How long the copy waits for the uninstaller to end, and then tries to
// delete its file.
constexpr std::uint32_t kWaitForUninstallerMs = 30000;
constexpr int kDeleteTries = 10;
constexpr std::uint32_t kDeleteRetryMs = 500;
// Files named in the failure box; the rest are counted.
constexpr std::size_t kListedFiles = 10;

constexpr std::uint32_t kTaskModal = 0x2000;
constexpr std::uint32_t kIconError = 0x10;

bool silentRun = false;

void Box(const Text& text, const Text& title, std::uint32_t style) {
    if (!silentRun) platform::ShowMessageBox(text, title, style | kTaskModal);
}

[[noreturn]] void EndUninstall(RunOutcome outcome) {
    // As with the installer, an interactive run ends with 0 on every
    // orderly way out; /S reports the outcome.
    ExitInstaller(silentRun ? ExitCodeOf(outcome) : 0);
}

bool ParseProcessId(const Text& text, std::uint32_t* id) {
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFu) return false;
    *id = static_cast<std::uint32_t>(value);
    return true;
}

// The folder of the copy that cleans up after the uninstaller `processId`.
Text CopyFolder(std::uint32_t processId) {
    return platform::TemporaryFolder() + "zipsetup-uninstall-" + std::to_string(processId);
}

Text CopyPath(std::uint32_t processId) { return CopyFolder(processId) + "\\" + texts::kUninstallerFileName; }

// /CLEANUP=<id> is the copy's own switch: honoured only by a program
// running as the copy made for that uninstaller, never by the installed
// uninstaller (which would then ask to delete itself at the next start).
bool IsCleanupCopyFor(const Text& processIdText, std::uint32_t* processId) {
    return ParseProcessId(processIdText, processId) &&
           SameWindowsPath(platform::ModuleFileName(), CopyPath(*processId));
}

// The copy in the temporary folder: waits for the uninstaller to end,
// deletes its file and its folder, and asks Windows to delete the copy and
// the copy's folder at the next start.
[[noreturn]] void CleanUpAfter(std::uint32_t uninstallerProcessId, const UninstallRecord& record) {
    platform::WaitForProcessEnd(uninstallerProcessId, kWaitForUninstallerMs);
    for (int attempt = 0; attempt < kDeleteTries && !RemoveUninstallerFile(record); ++attempt)
        platform::Sleep(kDeleteRetryMs);
    const Text self = platform::ModuleFileName();
    platform::DeleteFileAtRestart(self);
    platform::DeleteFileAtRestart(RecordBesideProgram(self));
    platform::DeleteFileAtRestart(CopyFolder(uninstallerProcessId));
    ExitInstaller(0);
}

// Starts the copy that deletes this program's file once it has ended. It
// goes into a folder of its own made anew in the temporary folder, so that
// nothing put there beforehand or meanwhile (a library the loader would pick
// up beside it) runs with its rights. When that cannot be, Windows deletes the file at
// its next start (an administrator's run only).
void LeaveCleanupCopy(const UninstallRecord& record) {
    const Text self = platform::ModuleFileName();
    const std::uint32_t processId = platform::CurrentProcessId();
    const Text folder = CopyFolder(processId);
    const Text copy = CopyPath(processId);
    // A folder of its own that only this user, SYSTEM and the
    // administrators may write: elevated, the temporary folder may be
    // C:\Windows\Temp, where any user can create files. One that is there
    // already (made by somebody else) is never used.
    // The copy takes the record with it: it reads the record beside itself.
    const Text recordFile = RecordBesideProgram(self);
    const Text recordCopy = RecordBesideProgram(copy);
    if (!platform::TemporaryFolder().empty() && platform::CreatePrivateDirectory(folder)) {
        if (platform::CopyFile(self, copy) && platform::CopyFile(recordFile, recordCopy) &&
            platform::StartHelperProcess(copy, "\"" + copy + "\" /CLEANUP=" + std::to_string(processId)) == 1)
            return;
        platform::DeleteFile(copy);
        platform::DeleteFile(recordCopy);
        platform::RemoveDirectory(folder);
    }
    platform::DeleteFileAtRestart(self);
    platform::DeleteFileAtRestart(recordFile);
    platform::DeleteFileAtRestart(SoftwareFolder(record.installDir, record.softwareName));
}

Text FailureText(const UninstallRecord& record, const std::vector<Text>& files) {
    Text text = texts::kUninstallFailedStart + record.softwareName + texts::kUninstallFailedEnd + "\r\n";
    for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) text += "\r\n" + files[i];
    if (files.size() > kListedFiles) text += "\r\n\xA1\xAD\xA1\xAD";  // "……"
    return text;
}

Text KeptLinksText(const UninstallRecord& record, const std::vector<Text>& links) {
    Text text = record.softwareName + texts::kUninstallTitleSuffix + "\r\n\r\n" + texts::kUninstallKeptLinks;
    for (std::size_t i = 0; i < links.size() && i < kListedFiles; ++i) text += "\r\n" + links[i];
    if (links.size() > kListedFiles) text += "\r\n\xA1\xAD\xA1\xAD";  // "……"
    return text;
}

Text EntryKeptText(const UninstallRecord& record) {
    return texts::kUninstallEntryKept + Text("\r\n\r\n") + UninstallEntryName(record.registryRoot, record.softwareName);
}

Text DoneText(const UninstallRecord& record, const std::vector<Text>& keptFolders) {
    Text text = texts::kUninstallDoneStart + record.softwareName + texts::kUninstallDoneEnd;
    if (keptFolders.empty()) return text;
    text += Text("\r\n\r\n") + texts::kUninstallKeptFolders;
    for (std::size_t i = 0; i < keptFolders.size() && i < kListedFiles; ++i) text += "\r\n" + keptFolders[i];
    return text;
}

}  // namespace

void RunUninstaller(ByteSpan recordBytes) {
    const SwitchParse switches = ParseSwitches(platform::CommandLine(), UninstallerSwitchTable());
    // As SYSTEM nobody can answer a box: the run goes as /S.
    silentRun = switches.values[kSilent].given || platform::RunsAsLocalSystem();
    Text invalidArgument = switches.invalidArgument;
    std::uint32_t cleanupFor = 0;
    const SwitchValue& cleanup = switches.values[kCleanup];
    if (invalidArgument.empty() && cleanup.given && !IsCleanupCopyFor(cleanup.value, &cleanupFor))
        invalidArgument = cleanup.argument;
    if (!invalidArgument.empty()) {
        Box(texts::kOutcomeInvalidParameter + invalidArgument + "\r\n\r\n" + texts::kUninstallHelp,
            texts::kUninstallHelpTitle, kIconError);
        EndUninstall(RunOutcome::InvalidParameter);
    }
    if (switches.values[kQuestion].given || switches.values[kHelp].given) {
        Box(texts::kUninstallHelp, texts::kUninstallHelpTitle, platform::kMbIconInformation);
        ExitInstaller(0);
    }

    const RecordReading reading = ReadUninstallRecord(recordBytes, BuiltInIntegritySalt());
    if (reading.verdict != RecordVerdict::Accepted) {
        const Text why = reading.verdict == RecordVerdict::PathOutside
                             ? texts::kUninstallPathOutside + reading.refusedPath
                             : Text(texts::kUninstallRecordDamaged);
        Box(why, texts::kUninstallerTitle, kIconError);
        EndUninstall(RunOutcome::PackageRefused);
    }
    UninstallRecord record = reading.record;

    if (cleanup.given) CleanUpAfter(cleanupFor, record);

    // The record is this folder's: an uninstaller moved with its folder, or
    // one beside another installation's record, would delete what is not
    // where it runs.
    const Text ownPath = UninstallerPath(record.installDir, record.softwareName);
    if (!SameWindowsPath(platform::ModuleFileName(), ownPath)) {
        Box(texts::kUninstallNotOwnFolder + ownPath, texts::kUninstallerTitle, kIconError);
        EndUninstall(RunOutcome::PackageRefused);
    }

    const Text title = record.softwareName + texts::kUninstallTitleSuffix;
    if (!platform::AcquireRunLock(RunLockName(record.softwareName, IsUserInstallation(record)))) {
        Box(texts::kAlreadyRunning, title, platform::kMbIconWarning);
        EndUninstall(RunOutcome::AlreadyRunning);
    }
    // The installation directory (or a folder above it) now a link: nothing
    // is undone or deleted through it.
    const Text directoryLink = FirstLinkOn(record.installDir);
    if (!directoryLink.empty()) {
        Box(KeptLinksText(record, {directoryLink}), title, platform::kMbIconWarning);
        EndUninstall(RunOutcome::Failed);
    }
    // An installation of this software cut off in the middle is undone
    // first; the record beside this program is then the one that stands.
    std::vector<Text> notRestored;
    const Recovery recovery = RecoverInterruptedRun(BackupFolderOf(record.installDir, record.softwareName),
                                                    JournalBounds{record.installDir, record.softwareName,
                                                                  EntryKeyPath(record.softwareName),
                                                                  {record.shortcutFile, record.startMenuFile}},
                                                    RegistryUndo{&DeleteEntryKeyAt, &RestoreEntryValue}, &notRestored);
    if (recovery == Recovery::Failed) {
        Box(texts::kUninstallInterruptedNotUndone + BackupFolderOf(record.installDir, record.softwareName), title,
            kIconError);
        EndUninstall(RunOutcome::Failed);
    }
    if (recovery != Recovery::None) {
        const RecordReading after =
            ReadUninstallRecord(ByteSpan(ReadRecordFile(RecordBesideProgram(platform::ModuleFileName()))),
                                BuiltInIntegritySalt());
        // Nothing of that installation is left to remove.
        if (after.verdict != RecordVerdict::Accepted) {
            LeaveCleanupCopy(record);
            EndUninstall(RunOutcome::Completed);
        }
        record = after.record;
    }
    // A user's own installation, its entry in that user's part of the
    // registry: SYSTEM (a deployment tool) sees another HKEY_CURRENT_USER,
    // and would delete the files and leave the entry leading nowhere.
    if (record.registryRoot == kRootCurrentUser && platform::RunsAsLocalSystem()) {
        Box(texts::kUninstallOtherAccount + UninstallEntryName(record.registryRoot, record.softwareName), title,
            kIconError);
        EndUninstall(RunOutcome::Failed);
    }
    if (!silentRun &&
        platform::ShowMessageBox(texts::kUninstallQuestionStart + record.softwareName + texts::kUninstallQuestionEnd,
                                 title, platform::kMbYesNo | platform::kMbIconQuestion | kTaskModal) !=
            platform::kIdYes) {
        EndUninstall(RunOutcome::Cancelled);
    }
    const UninstallResult result = RemoveInstallation(record, platform::CurrentProcessId());
    if (!result.notRemoved.empty()) {
        Box(FailureText(record, result.notRemoved), title, platform::kMbIconWarning);
        EndUninstall(RunOutcome::Failed);
    }
    // What lies behind a link is not this installation's to delete: it
    // stays, and so do the entry and the uninstaller, as for a file in use.
    if (!result.keptLinks.empty()) {
        Box(KeptLinksText(record, result.keptLinks), title, platform::kMbIconWarning);
        EndUninstall(RunOutcome::Failed);
    }
    // The files are gone but the entry stays (a standard user and a
    // machine-wide entry): the uninstaller stays too, so that the entry
    // still leads somewhere and the run can be repeated with rights.
    if (result.entryKept) {
        Box(EntryKeptText(record), title, platform::kMbIconWarning);
        EndUninstall(RunOutcome::Failed);
    }
    Box(DoneText(record, result.keptFolders), title, platform::kMbIconInformation);
    LeaveCleanupCopy(record);
    EndUninstall(RunOutcome::Completed);
}

}  // namespace zipsetup
