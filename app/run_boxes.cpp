#include "app/run_boxes.h"

#include "common/gbk_texts.h"
#include "engine/installer_state.h"
#include "platform/platform.h"

namespace zipsetup {
namespace {

constexpr std::uint32_t kTaskModal = 0x2000;  // MB_TASKMODAL: the window takes no clicks meanwhile

const Text& TitleOf(void* context) { return static_cast<InstallerState*>(context)->package.softwareName; }

ProgramsAnswer AskAboutRunningPrograms(void* context, const Text& question) {
    const int button = platform::ShowMessageBox(
        question, TitleOf(context), platform::kMbCancelTryContinue | platform::kMbIconWarning | kTaskModal);
    if (button == platform::kIdTryAgain) return ProgramsAnswer::TryAgain;
    if (button == platform::kIdContinue) return ProgramsAnswer::Continue;
    return ProgramsAnswer::Cancel;  // also the close box and Esc
}

// The window is gone by now: without the box the run would just end.
void TellProgramNotStarted(void* context, const Text& reason) {
    platform::ShowMessageBox(Text(texts::kLogInstalled) + "\r\n\r\n" + reason, TitleOf(context),
                             platform::kMbIconInformation | kTaskModal);
}

}  // namespace

void AskAndTellThroughBoxes(InstallEvents* events) {
    events->askClosePrograms = &AskAboutRunningPrograms;
    events->programNotStarted = &TellProgramNotStarted;
}

}  // namespace zipsetup
