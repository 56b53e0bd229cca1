#include "engine/finish_installation.h"

#include <vector>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/command_line.h"
#include "engine/responsive_wait.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {
constexpr int kWaitAfterStartMs = 1000;
}  // namespace

// With the specification "|Foo" and softwareName "Bar", the target is defaultTarget, the name
// "Foo" and the description "Bar" plus the suffix.
ShortcutSettings ShortcutFromSpec(const Text& shortcutSpec, const Text& softwareName, const Text& defaultTarget) {
    const std::vector<Text> pieces = SplitText(shortcutSpec, "|");
    // An index past the last piece gives empty text, so a missing piece takes the same default as
    // an empty one.
    auto piece = [&pieces](std::size_t index) -> Text {
        return index < pieces.size() ? pieces[index] : Text();
    };
    ShortcutSettings settings;
    settings.target = piece(0);
    if (settings.target.empty()) settings.target = defaultTarget;
    settings.name = piece(1);
    if (settings.name.empty()) settings.name = softwareName;
    settings.description = piece(2);
    if (settings.description.empty()) {
        settings.description = softwareName + texts::kShortcutDescriptionSuffix;
    }
    return settings;
}

Text RunProgramTarget(const Text& installDir, const Text& runAfterInstall) {
    if (runAfterInstall.empty()) return Text();
    const Text program = ResolveCommandLine(installDir, runAfterInstall).applicationName;
    // A program that was found begins with installDir, so cutting that length leaves the relative
    // path: "C:\Foo\" and "bin\a.exe -x" give "bin\a.exe". When none was found the name is empty
    // and fails the size test.
    return program.size() > installDir.size() ? program.substr(installDir.size()) : Text();
}

Text PlannedShortcutTarget(const InstallPlan& plan, const Text& runAfterInstall) {
    if (!plan.shortcutRunsProgram) return plan.shortcutTarget;
    const Text relative = RunProgramTarget(plan.installDir, runAfterInstall);
    return relative.empty() ? Text() : plan.installDir + relative;
}

Text DesktopFolder() {
    Text path;
    // SYSTEM's own desktop is seen by nobody: the shortcut goes on the
    // desktop every user sees.
    const bool found = platform::RunsAsLocalSystem() ? platform::PublicDesktopDirectory(&path)
                                                     : platform::DesktopDirectory(&path);
    if (!found) return Text();
    // The caller appends the link's name directly, so the separator has to be here.
    if (LastByte(path) != '\\') path += '\\';
    return path;
}

int CreateShortcut(const Text& linkPath, const Text& target, const Text& description) {
    Text fileName = linkPath;
    if (FindText(fileName, ".") < 1) fileName += texts::kShortcutExtension;
    return platform::CreateShellLink(fileName, target, description);
}

void FinishInstallation(const InstallerState& state, const InstallPlan& plan, const InstallEvents& events) {
    if (plan.startsProgram) {
        ReportLog(events, texts::kLogSucceeded);
    } else {
        ReportLog(events, texts::kLogInstalled);
        ReportLog(events, plan.unattended ? texts::kLogUnattendedNotStarted : texts::kLogNoProgramToStart);
    }
    ReportHideWindow(events);
    // A package that names no program to start ends as before: nothing
    // went wrong that the user should hear of.
    if (!plan.startsProgram) return;
    const PackageFields& package = state.package;
    const int started = RunCommandLine(state.installDir, package.runAfterInstall);
    if (started != 1) {
        // A program that is not there, or that Windows would not start.
        const Text program = ResolveCommandLine(state.installDir, package.runAfterInstall).applicationName;
        const Text reason = started == platform::kNotStartedElevated ? Text(texts::kLogProgramNotStarted)
                            : texts::kLogProgramStartFailed +
                                  (program.empty() ? state.installDir + package.runAfterInstall : program);
        ReportLog(events, reason);
        if (plan.tellsProgramNotStarted) ReportProgramNotStarted(events, reason);
        return;
    }
    DelayWithMessages(kWaitAfterStartMs);
}

}  // namespace zipsetup
