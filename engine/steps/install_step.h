// One kind of change an installation makes. A step makes its changes
// through the run's journal, which undoes them when a later step fails, the
// user cancels, or the run is cut off; a step itself only does.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/run_outcome.h"
#include "engine/install_events.h"
#include "engine/install_plan.h"
#include "engine/installer_state.h"
#include "engine/steps/change_journal.h"
#include "engine/uninstall_record.h"

namespace zipsetup {

// What the steps have done so far, as later steps and the record need it.
struct InstallReport {
    std::optional<UninstallRecord> earlier;  // the record of the installation this one replaces
    std::int32_t entryRoot = 0;              // where the entry went (3 or 4); 0: none
    Text shortcutFile;                       // the shortcut made, and its target
    Text shortcutTarget;
    Text startMenuFile;  // the Start menu entry made, and its target
    Text startMenuTarget;
    bool linkFound = false;  // a member's folder is a link: the run was refused
};

struct StepContext {
    const InstallPlan& plan;
    InstallerState& state;
    const InstallEvents& events;
    ChangeJournal& journal;
    InstallReport& report;
};

class InstallStep {
public:
    virtual ~InstallStep() = default;
    // Completed to go on; any other outcome stops the run, which then
    // undoes everything. A failing step has logged why.
    virtual RunOutcome Do(StepContext& context) = 0;
};

}  // namespace zipsetup
