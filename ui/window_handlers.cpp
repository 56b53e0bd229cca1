#include "ui/window_handlers.h"

#include "app/installer_state.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "common/gbk_texts.h"
#include "engine/finish_installation.h"
#include "engine/install_sequence.h"
#include "engine/open_web_page.h"
#include "platform/platform.h"
#include "ui/installer_window.h"

namespace zipsetup {
namespace {
bool installationRunning = false;

// Marks the installation as running for as long as the handler runs it,
// however it is left.
struct InstallationInProgress {
    InstallationInProgress() { installationRunning = true; }
    ~InstallationInProgress() { installationRunning = false; }
};

void HideInstallerWindow() { SetVisible(ControlId::Window, false); }

constexpr std::uint32_t kRetryCancelWarning = 0x2035;  // MB_RETRYCANCEL | MB_ICONWARNING | MB_TASKMODAL
constexpr int kIdRetry = 4;

bool AskToRetryFilesInUse(const Text& question) {
    return platform::ShowMessageBox(question, installerState.package.softwareName, kRetryCancelWarning) == kIdRetry;
}

// The file first: a run killed during the entry's wait keeps it.
void LogToWindowAndFile(const Text& line) {
    WriteRunLogLine(line);
    AppendLog(line);
}

}  // namespace

InstallEvents WindowInstallEvents() {
    InstallEvents events;
    events.log = &LogToWindowAndFile;
    events.progress = &OnExtractProgress;
    events.hideWindow = &HideInstallerWindow;
    events.opensErrorPage = !IsUnattended();
    events.startsProgram = !IsUnattended();
    events.createsShortcut = ShortcutWanted();
    if (!IsUnattended()) events.retryFilesInUse = &AskToRetryFilesInUse;
    events.unattended = IsUnattended();
    return events;
}

void ShowInstallationPage() {
    // The licence page becomes the installation page: the content box
    // gives its lower part to the directory panel.
    MoveControl(ControlId::ContentBox, std::nullopt, std::nullopt, std::nullopt, 216);
    const int top = ControlTop(ControlId::ContentBox);
    const int height = ControlHeight(ControlId::ContentBox);
    const int left = ControlLeft(ControlId::ContentBox);
    MoveControl(ControlId::DirectoryPanel, left, top + height, std::nullopt, std::nullopt);
    SetVisible(ControlId::DirectoryPanel, true);
    SetButtonCaption(ControlId::AcceptButton, texts::kCaptionInstall);
    SetButtonCaption(ControlId::RejectButton, texts::kCaptionCancel);
    SetWindowTitle(installerState.package.setupTitle);
    SetControlText(ControlId::ContentBox, installerState.package.setupText);
}

void OnAcceptClicked() {
    const Text caption = ButtonCaption(ControlId::AcceptButton);
    if (caption == texts::kCaptionAccept) {
        ShowInstallationPage();
        return;
    }
    if (caption == texts::kCaptionInstall) {
        SetEnabled(ControlId::AcceptButton, false);
        SetControlText(ControlId::ContentBox, Text());
        const Text path = ControlText(ControlId::PathBox);
        const InstallEvents events = WindowInstallEvents();
        RunOutcome outcome;
        {
            InstallationInProgress running;
            outcome = RunInstallation(installerState, path, events);
        }
        if (installerState.installSucceeded == 1) {
            FinishInstallation(installerState, events);
            EndRun(RunOutcome::Completed);
        }
        NoteOutcome(outcome);
        // A /P run ends by itself; the interactive window stays in its
        // failed state until the user leaves.
        if (IsUnattended()) EndRun(outcome);
    }
}

void OnInstallationStarted() {
    if (ButtonCaption(ControlId::AcceptButton) == texts::kCaptionInstall &&
        platform::ControlEnabled(ControlId::AcceptButton)) {
        OnAcceptClicked();
    }
}

void OnRejectClicked() { EndRun(RunOutcome::Cancelled); }

void OnBrowseClicked() {
    const Text chosen = platform::BrowseForFolder(texts::kBrowseTitle);
    if (!chosen.empty()) SetControlText(ControlId::PathBox, chosen);
}

// The publisher's page when the package names one (--cover-url); else the
// click does nothing.
void OnCoverMouseUp() {
    if (!installerState.package.coverUrl.empty()) OpenWebPage(installerState.package.coverUrl);
}

void OnExtractProgress(int percent) { SetProgressPosition(percent); }

void OnWindowClosing() {
    // The installation still writes to the window's controls: end at once,
    // as the cancel button does.
    if (installationRunning) EndRun(RunOutcome::Cancelled);
}

}  // namespace zipsetup
