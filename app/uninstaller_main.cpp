#include "app/uninstaller_main.h"

#include <new>

#include "app/installer_state.h"
#include "app/uninstaller_run.h"
#include "common/gbk_texts.h"
#include "engine/uninstall_record.h"
#include "platform/platform.h"

namespace zipsetup {

void UninstallerMain() {
    platform::HardenProcess();
    // Exhausted memory ends the run without a box: nobody may be there.
    std::set_new_handler([] { platform::ExitProcess(-1); });
    // The shortcut's target is read through the shell's link object.
    platform::InitializeCom();
    RegisterInstallerCleanup();
    const Bytes record = ReadRecordFile(RecordBesideProgram(platform::ModuleFileName()));
    RunUninstaller(ByteSpan(record));
}

}  // namespace zipsetup
