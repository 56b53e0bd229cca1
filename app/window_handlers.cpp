#include "app/window_handlers.h"

#include "app/installation_flow.h"
#include "app/run_control.h"
#include "app/run_boxes.h"
#include "app/run_log.h"
#include "common/gbk_texts.h"
#include "engine/directories.h"
#include "engine/open_web_page.h"
#include "platform/platform.h"

namespace zipsetup {
namespace {

InstallerState& StateOf(void* context) { return *static_cast<InstallerState*>(context); }

// Set while the install button's handler runs the installation.
bool installationRunning = false;
// The user cancelled while it ran: it undoes what it did, then the run ends.
bool cancelRequested = false;

// Marks the installation as running for as long as the handler runs it,
// however it is left.
struct InstallationInProgress {
    InstallationInProgress() {
        installationRunning = true;
        cancelRequested = false;
    }
    ~InstallationInProgress() { installationRunning = false; }
};

// ---- what an installation reports to the window

void HideInstallerWindow(void*) { SetVisible(ControlId::Window, false); }

void ShowExtractProgress(void*, int percent) { SetProgressPosition(percent); }

constexpr std::uint32_t kRetryCancelWarning = 0x2035;  // MB_RETRYCANCEL | MB_ICONWARNING | MB_TASKMODAL
constexpr int kIdRetry = 4;

bool AskToRetryFilesInUse(void* context, const Text& question) {
    return platform::ShowMessageBox(question, StateOf(context).package.softwareName,
                                    kRetryCancelWarning) == kIdRetry;
}

// The clicks waiting are handled first, so a cancel is seen between any
// two files.
bool InstallationCancelled(void*) {
    platform::ProcessPendingMessages();
    return cancelRequested;
}

// The file first: a run killed during the entry's wait keeps it.
void LogToWindowAndFile(void*, const Text& line) {
    WriteRunLogLine(line);
    AppendLog(line);
}

// ---- what the user's actions do

// The window exists, still hidden: records the process id, loads and checks
// the package, takes the run lock, proposes the installation directory and
// fills the licence page (a /P run's window starts on the installation
// page).
void OnWindowCreated(void* context) {
    InstallerState& state = StateOf(context);
    state.ownProcessId = platform::InstallerWindowProcessId();
    SetControlText(ControlId::PathBox, BeginInstallerRun(state));
    const PackageFields& package = state.package;
    SetWindowTitle(package.licenseTitle);
    SetControlText(ControlId::ContentBox, package.licenseText);
    SetWindowIconBytes(package.iconBytes);
    SetCoverPictureBytes(package.coverBytes);
    if (CurrentRunMode() == RunMode::Passive) ShowInstallationPageOf(state);
}

void OnAcceptClicked(void* context) {
    InstallerState& state = StateOf(context);
    const Text caption = ButtonCaption(ControlId::AcceptButton);
    if (caption == texts::kCaptionAccept) {
        ShowInstallationPageOf(state);
        return;
    }
    if (caption != texts::kCaptionInstall) return;
    SetEnabled(ControlId::AcceptButton, false);
    // The installation already holds its folder.
    SetEnabled(ControlId::BrowseButton, false);
    SetControlText(ControlId::ContentBox, Text());
    RunOutcome outcome;
    {
        InstallationInProgress running;
        outcome = InstallAndFinish(state, ControlText(ControlId::PathBox), WindowInstallEvents(state));
    }
    if (outcome == RunOutcome::Completed) EndRun(outcome);
    // The user asked to leave: the changes are undone, so leave.
    if (outcome == RunOutcome::Cancelled) EndRun(outcome);
    NoteOutcome(outcome);
    // A /P run ends by itself; the interactive window stays in its failed
    // state until the user leaves.
    if (IsUnattended()) EndRun(outcome);
}

// A /P run: the window's started report installs, as the install button
// would.
void OnInstallationStarted(void* context) {
    if (ButtonCaption(ControlId::AcceptButton) == texts::kCaptionInstall &&
        platform::ControlEnabled(ControlId::AcceptButton)) {
        OnAcceptClicked(context);
    }
}

// While the installation runs, it is asked to stop and undo; else the run ends.
void OnRejectClicked(void*) {
    if (installationRunning) {
        cancelRequested = true;
        return;
    }
    EndRun(RunOutcome::Cancelled);
}

void OnBrowseClicked(void*) {
    const Text chosen =
        platform::BrowseForFolder(texts::kBrowseTitle, NearestExistingFolder(ControlText(ControlId::PathBox)));
    if (!chosen.empty()) SetControlText(ControlId::PathBox, chosen);
}

// The publisher's page when the package names one (--cover-url); else the
// click does nothing.
void OnCoverClicked(void* context) {
    const Text& url = StateOf(context).package.coverUrl;
    if (!url.empty()) OpenWebPage(url);
}

void OnWindowClosing(void*) {
    // As the cancel button: the installation undoes what it did, then ends.
    if (installationRunning) cancelRequested = true;
}

}  // namespace

WindowUserEvents InstallerWindowEvents(InstallerState& state) {
    WindowUserEvents events;
    events.context = &state;
    events.created = &OnWindowCreated;
    events.acceptClicked = &OnAcceptClicked;
    events.rejectClicked = &OnRejectClicked;
    events.browseClicked = &OnBrowseClicked;
    events.coverClicked = &OnCoverClicked;
    events.closing = &OnWindowClosing;
    if (CurrentRunMode() == RunMode::Passive) events.started = &OnInstallationStarted;
    return events;
}

void ShowInstallationPageOf(const InstallerState& state) {
    ShowInstallationPage(state.package.setupTitle, state.package.setupText);
}

InstallEvents WindowInstallEvents(InstallerState& state) {
    InstallEvents events;
    events.context = &state;
    events.log = &LogToWindowAndFile;
    events.progress = &ShowExtractProgress;
    events.hideWindow = &HideInstallerWindow;
    if (!IsUnattended()) events.retryFilesInUse = &AskToRetryFilesInUse;
    if (!IsUnattended()) AskAndTellThroughBoxes(&events);
    events.cancelled = &InstallationCancelled;
    return events;
}

}  // namespace zipsetup
