#include "engine/install_sequence.h"

#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/directories.h"
#include "engine/open_web_page.h"
#include "engine/processes.h"
#include "engine/wait_after_ending_processes.h"
#include "engine/write_archive.h"
#include "engine/write_file_bytes.h"
#include "engine/zip_component.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

void LogFailureTail(const Text& errorPageUrl, const InstallEvents& events) {
    ReportLog(events, texts::kLogTailNoRights);
    ReportLog(events, texts::kLogTailRunAsAdmin + errorPageUrl);
    if (!events.unattended) ReportLog(events, texts::kLogTailCancel);
    if (events.opensErrorPage) OpenWebPage(errorPageUrl);
}

// Files named in the question; the log names all.
constexpr std::size_t kListedFiles = 10;

Text ProgramsText(const std::vector<Text>& programs) {
    Text text = texts::kProgramsUsingFiles;
    for (std::size_t i = 0; i < programs.size(); ++i) text += (i ? "\xA1\xA2" : "") + programs[i];  // "、"
    return text;
}

// The question: the files (up to kListedFiles, then "……"), then the
// programs that hold them when Windows can tell.
Text FilesInUseQuestion(const std::vector<Text>& files, const std::vector<Text>& programs) {
    Text text = texts::kFilesInUseQuestion;
    for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) text += "\r\n" + files[i];
    if (files.size() > kListedFiles) text += "\r\n\xA1\xAD\xA1\xAD";  // "……"
    if (!programs.empty()) text += "\r\n\r\n" + ProgramsText(programs);
    return text;
}

bool DiskWasFull() {
    const std::uint32_t error = platform::LastFileError();
    return error == platform::kErrorDiskFull || error == platform::kErrorHandleDiskFull;
}

}  // namespace

Text InstallationDirectory(const Text& pathText) {
    // What the path box or /D= holds, as Windows resolves it (against the
    // working directory, forward slashes as separators), so that what is
    // recorded names the folder the files went to.
    Text directory = platform::FullPathName(pathText);
    if (directory.empty()) directory = pathText;
    if (LastByte(directory) != '\\') directory += '\\';
    return directory;
}

RunOutcome RunInstallation(InstallerState& state, const Text& pathText, const InstallEvents& events) {
    const PackageFields& package = state.package;
    ReportLog(events, texts::kLogPreparing);
    const std::vector<platform::ProcessEntry> ended = EndListedProcesses(package.processesToEnd, state.ownProcessId);
    if (events.unattended)
        for (const platform::ProcessEntry& process : ended) ReportLog(events, EndedProcessLine(process));
    WaitAfterEndingProcesses(ended, events.unattended);

    state.installDir = InstallationDirectory(pathText);
    const Text archive = TemporaryArchivePath(state.installDir, package.softwareName);
    // A folder that is not there yet is made (a package manager passes its
    // location as given); one that cannot be made fails the archive's write.
    if (!platform::FileExists(state.installDir)) CreateDirectoryLevels(state.installDir);

    platform::ClearLastFileError();
    bool partialDeleted = false;
    const ArchiveWrite written = WriteArchiveFile(archive, package.archive, &partialDeleted);
    state.installSucceeded = written == ArchiveWrite::Written ? 1 : 0;
    if (written != ArchiveWrite::Written) {
        if (written == ArchiveWrite::StreamDamaged) {
            ReportLog(events, texts::kLogPackageDamaged);
        } else {
            ReportLog(events, texts::kLogArchiveWriteFailed);
        }
        if (partialDeleted) ReportLog(events, texts::kLogPartialArchiveDeleted);
        if (written == ArchiveWrite::StreamDamaged) {
            // No rights would not help: only another copy of the installer does.
            if (!events.unattended) ReportLog(events, texts::kLogTailCancel);
            if (events.opensErrorPage) OpenWebPage(package.errorPageUrl);
            return RunOutcome::PackageRefused;
        }
        LogFailureTail(package.errorPageUrl, events);
        return DiskWasFull() ? RunOutcome::DiskFull : RunOutcome::NotWritten;
    }
    ReportLog(events, texts::kLogArchiveWritten);
    ReportLog(events, texts::kLogExtracting);
    state.installSucceeded = 0;
    // What was written is kept only for an uninstaller's record.
    state.extracted.clear();
    std::vector<Text> filesInUse;
    int result = kExtractFilesInUse;
    while (result == kExtractFilesInUse) {
        result = ExtractZip(archive, state.installDir, ExtractProgress{events.progress, events.context},
                            package.uninstall.empty() ? nullptr : &state.extracted, &filesInUse);
        if (result != kExtractFilesInUse) break;
        // All or nothing: an upgrade half old and half new is worse than none.
        const std::vector<Text> programs = platform::ProgramsUsingFiles(filesInUse);
        if (AskRetryFilesInUse(events, FilesInUseQuestion(filesInUse, programs))) continue;
        // A line each, as a log file holds them.
        ReportLog(events, texts::kLogFilesInUse);
        for (const Text& file : filesInUse) ReportLog(events, file);
        if (!programs.empty()) ReportLog(events, ProgramsText(programs));
        ReportLog(events, texts::kLogTailCancel);
        platform::DeleteFile(archive);
        return RunOutcome::FilesInUse;
    }
    state.installSucceeded = result == kExtractSucceeded ? 1 : 0;
    RunOutcome outcome = RunOutcome::Completed;
    if (state.installSucceeded == 1) {
        ReportLog(events, texts::kLogExtracted);
    } else {
        outcome = DiskWasFull() ? RunOutcome::DiskFull : RunOutcome::Failed;
        ReportLog(events, texts::kLogExtractFailed + std::to_string(result));
        LogFailureTail(package.errorPageUrl, events);
    }
    platform::DeleteFile(archive);
    return outcome;
}

}  // namespace zipsetup
