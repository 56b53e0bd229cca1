#include "engine/finish_installation.h"

#include <vector>

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/command_line.h"
#include "engine/install_sequence.h"
#include "platform/platform.h"
#include "ui/installer_window.h"

namespace zipsetup {

namespace {
constexpr int kWaitAfterStartMs = 1000;
}  // namespace

ShortcutSettings ShortcutFromSpec(const Text& shortcutSpec, const Text& softwareName) {
    const std::vector<Text> pieces = SplitText(shortcutSpec, "|");
    auto piece = [&pieces](std::size_t index) -> Text {
        return index < pieces.size() ? pieces[index] : Text();
    };
    ShortcutSettings settings;
    settings.target = piece(0);
    if (settings.target.empty()) settings.target = softwareName + "\\" + softwareName + ".exe";
    settings.name = piece(1);
    if (settings.name.empty()) settings.name = softwareName;
    settings.description = piece(2);
    if (settings.description.empty()) {
        settings.description = softwareName + texts::kShortcutDescriptionSuffix;
    }
    return settings;
}

Text DesktopFolder() {
    Text path;
    if (!platform::DesktopDirectory(&path)) return Text();
    if (LastByte(path) != '\\') path += '\\';
    return path;
}

int CreateShortcut(const Text& linkPath, const Text& target, const Text& description) {
    Text fileName = linkPath;
    if (FindText(fileName, ".") < 1) fileName += texts::kShortcutExtension;
    return platform::CreateShellLink(fileName, target, description);
}

void FinishInstallation() {
    const InstallerState& state = installerState;
    AppendLog(texts::kLogCreatingShortcut);
    const ShortcutSettings shortcut = ShortcutFromSpec(state.shortcutSpec, state.softwareName);
    CreateShortcut(DesktopFolder() + shortcut.name + texts::kShortcutExtension,
                   state.installDir + shortcut.target, shortcut.description);
    AppendLog(texts::kLogSucceeded);
    SetVisible(ControlId::Window, false);
    RunCommandLine(state.installDir, state.runAfterInstall);
    DelayWithMessages(kWaitAfterStartMs);
    ExitInstaller(0);
}

}  // namespace zipsetup
