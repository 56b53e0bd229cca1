#include "engine/install_plan.h"

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/finish_installation.h"
#include "engine/start_menu.h"
#include "engine/uninstall_record.h"
#include "engine/write_file_bytes.h"
#include "package/uninstall_settings.h"
#include "platform/platform.h"

namespace zipsetup {

Text InstallationDirectory(const Text& pathText) {
    // What the path box or /D= holds, as Windows resolves it (against the
    // working directory, forward slashes as separators), so that what is
    // recorded names the folder the files went to.
    Text directory = platform::FullPathName(pathText);
    if (directory.empty()) directory = pathText;
    if (LastByte(directory) != '\\') directory += '\\';
    return directory;
}

Text BackupFolderOf(const Text& installDir, const Text& softwareName) {
    return installDir + softwareName + texts::kBackupFolderSuffix;
}

InstallPlan PlanInstallation(const PackageFields& package, const Text& pathText, const RunChoices& choices) {
    InstallPlan plan;
    plan.softwareName = package.softwareName;
    plan.userScope = package.userScope;
    plan.installDir = InstallationDirectory(pathText);
    plan.archivePath = TemporaryArchivePath(plan.installDir, package.softwareName);
    plan.backupFolder = BackupFolderOf(plan.installDir, package.softwareName);
    plan.unattended = choices.unattended;
    plan.opensErrorPage = !choices.unattended;
    plan.startsProgram = !choices.unattended && !package.runAfterInstall.empty();
    plan.asksBeforeClosingPrograms = !choices.unattended;
    plan.tellsProgramNotStarted = !choices.unattended;

    const bool uninstallWanted = ReadUninstallSettings(package.uninstall).enabled;
    plan.uninstallNameUnusable = uninstallWanted && !IsPlainName(package.softwareName);
    plan.registersUninstall = uninstallWanted && !plan.uninstallNameUnusable;
    plan.softwareFolder = SoftwareFolder(plan.installDir, package.softwareName);
    plan.uninstallerPath = UninstallerPath(plan.installDir, package.softwareName);
    plan.recordPath = UninstallRecordPath(plan.installDir, package.softwareName);

    plan.shortcutWanted = choices.createsShortcut;
    // The program to run is found as it will be started, among the files
    // once they are there: the shortcut step resolves a target left to it.
    const ShortcutSettings shortcut = ShortcutFromSpec(package.shortcutSpec, package.softwareName, Text());
    plan.shortcutRunsProgram = shortcut.target.empty();
    if (!shortcut.target.empty()) plan.shortcutTarget = plan.installDir + shortcut.target;
    plan.shortcutDescription = shortcut.description;
    const Text desktop = choices.createsShortcut ? DesktopFolder() : Text();
    // No desktop folder: nothing is made, and the log says it was tried.
    if (!desktop.empty()) plan.shortcutFile = desktop + shortcut.name + texts::kShortcutExtension;

    plan.startMenuAsked = package.startMenu;
    plan.startMenuWanted = package.startMenu && choices.createsStartMenu;
    if (plan.startMenuWanted) {
        const Text programs = ProgramsMenuFolder(package.userScope);
        if (!programs.empty()) plan.startMenuFile = programs + shortcut.name + texts::kShortcutExtension;
        const Text fallback = ProgramsMenuFallback(package.userScope);
        if (!fallback.empty()) plan.startMenuFallbackFile = fallback + shortcut.name + texts::kShortcutExtension;
        plan.appUserModelId = AppUserModelIdOf(package);
    }
    return plan;
}

}  // namespace zipsetup
