#include "engine/install_sequence.h"

#include <string>

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/processes.h"
#include "engine/write_file_bytes.h"
#include "engine/zip_component.h"
#include "platform/platform.h"
#include "ui/installer_window.h"

namespace zipsetup {

namespace {

constexpr int kWaitAfterEndingProcessesMs = 3000;
constexpr int kWaitAfterLogEntryMs = 10;

void LogFailureTail() {
    AppendLog(texts::kLogTailNoRights);
    AppendLog(texts::kLogTailRunAsAdmin + installerState.errorPageUrl);
    AppendLog(texts::kLogTailCancel);
    OpenWebPage(installerState.errorPageUrl);
}

}  // namespace

void RunInstallation(const Text& pathText) {
    InstallerState& state = installerState;
    AppendLog(texts::kLogPreparing);
    EndListedProcesses(state.processesToEnd);
    DelayWithMessages(kWaitAfterEndingProcessesMs);

    state.installDir = pathText;
    if (LastByte(pathText) != '\\') state.installDir += '\\';
    const Text archive = TemporaryArchivePath(state.installDir, state.softwareName);

    state.installSucceeded = 0;
    state.installSucceeded = WriteFileBytes(archive, state.packageBytes);
    if (state.installSucceeded != 1) {
        // The partly written archive, if any, stays.
        AppendLog(texts::kLogArchiveWriteFailed);
        LogFailureTail();
        return;
    }
    AppendLog(texts::kLogArchiveWritten);
    AppendLog(texts::kLogExtracting);
    state.installSucceeded = 0;
    const int result = ZipCompressionComponent().ExtractZip(archive, state.installDir);
    state.installSucceeded = result == kExtractSucceeded ? 1 : 0;
    if (state.installSucceeded == 1) {
        AppendLog(texts::kLogExtracted);
    } else {
        AppendLog(texts::kLogExtractFailed + std::to_string(result));
        LogFailureTail();
    }
    platform::DeleteFile(archive);
}

void AppendLog(const Text& line) {
    SetControlText(ControlId::ContentBox,
                   ControlText(ControlId::ContentBox) + line + texts::kLogTerminator);
    DelayWithMessages(kWaitAfterLogEntryMs);
}

void DelayWithMessages(int milliseconds) {
    if (milliseconds <= 0) return;
    // Elapsed time in unsigned arithmetic, so a tick count that wraps around
    // neither cuts the wait short nor makes it endless.
    const std::uint32_t start = platform::TickCount();
    const auto length = static_cast<std::uint32_t>(milliseconds);
    for (;;) {
        ProcessPendingMessages();
        ProcessPendingMessages();
        if (platform::TickCount() - start > length) return;
        ProcessPendingMessages();
        ProcessPendingMessages();
    }
}

void ProcessPendingMessages() { platform::ProcessPendingMessages(); }

}  // namespace zipsetup
