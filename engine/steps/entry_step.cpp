// The entry in Windows' list of installed programs: under
// HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER when the machine's key cannot be
// written (a user's own installation: there only). Each value it replaces
// is noted first, so the undo puts the earlier version's entry back as it
// was; a key it makes, the undo removes.
#include <algorithm>

#include "common/gbk_texts.h"
#include "engine/registry.h"
#include "engine/steps/steps.h"
#include "engine/uninstall_entry.h"
#include "package/uninstall_settings.h"

namespace zipsetup {

namespace {

// The query right lets EntryValueData read a value's present data through the same key that
// SetEntryValue then writes to.
constexpr std::uint32_t kKeyWriteAndQuery = 0x20007;  // KEY_WRITE | KEY_QUERY_VALUE

class EntryStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallPlan& plan = context.plan;
        ReportLog(context.events, texts::kLogWritingUninstallEntry);
        const Text keyPath = EntryKeyPath(plan.softwareName);
        platform::RegistryKey key = 0;
        std::int32_t root = 0;
        // The first root whose key opens wins, and root stays 0 when none does. With userScope
        // set, only the user's root is tried.
        for (const std::int32_t code : {kRootLocalMachine, kRootCurrentUser}) {
            if (plan.userScope && code == kRootLocalMachine) continue;
            // Noted before RegCreateKeyEx, which opens an existing key as readily as it makes a
            // new one. Only an absent key is noted, since the undo deletes noted keys and would
            // otherwise take the earlier version's entry with it. The note stays in the journal
            // even when the creation then fails and the loop moves on to the next root.
            const bool existed = RegistryEntryExists(code, keyPath + "\\") == 1;
            if (!existed && !context.journal.NoteKeyMade(code, keyPath)) return Failed(context, code);
            if (platform::RegCreateKeyEx(RootKeyFromCode(code), keyPath, kKeyWriteAndQuery | EntryViewFlag(), &key) ==
                platform::kErrorSuccess) {
                root = code;
                break;
            }
        }
        if (root == 0) return Failed(context, plan.userScope ? kRootCurrentUser : kRootLocalMachine);
        bool written = true;
        for (const EntryValue& value : EntryValueList(Values(context))) {
            // The && keeps the order: the old data is in the journal before the value is set, and
            // a value that could not be noted is not touched. Values set before a failure stay
            // until the journal undoes them.
            written = context.journal.NoteValueBefore(root, keyPath, value.name, EntryValueData(key, value.name)) &&
                      SetEntryValue(key, value);
            if (!written) break;
        }
        platform::RegCloseKey(key);
        if (!written) return Failed(context, root);
        // Set only once all values are written; RecordStep hands it on to the uninstall record.
        context.report.entryRoot = root;
        if (root == kRootCurrentUser && !plan.userScope) ReportLog(context.events, texts::kLogUninstallEntryForUser);
        return RunOutcome::Completed;
    }

private:
    static RunOutcome Failed(StepContext& context, std::int32_t root) {
        ReportLog(context.events, texts::kLogUninstallEntryFailed + UninstallEntryName(root, context.plan.softwareName));
        return RunOutcome::NotWritten;
    }

    static UninstallEntryValues Values(const StepContext& context) {
        const InstallPlan& plan = context.plan;
        const UninstallSettings settings = ReadUninstallSettings(context.state.package.uninstall);
        std::uint64_t bytes = 0;
        // Sums what ExtractStep listed, so this step has to run after the extraction.
        for (const ExtractedMember& member : context.state.extracted) bytes += member.size;
        UninstallEntryValues values;
        values.displayName = plan.softwareName;
        values.displayVersion = settings.displayVersion;
        values.publisher = settings.publisher;
        values.displayIcon = plan.uninstallerPath;
        values.installLocation = plan.softwareFolder;
        values.uninstallerPath = plan.uninstallerPath;
        // Rounds up to whole kilobytes: 1024 bytes give 1, 1025 give 2. The limit is applied in 64
        // bits, before the cast, so a huge total stays at the maximum instead of wrapping to a
        // small number.
        values.estimatedSizeKb =
            static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 1023) / 1024, 0xFFFFFFFFu));
        values.installDate = InstallDateText(platform::LocalTimeNow());
        return values;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeEntryStep() { return std::make_unique<EntryStep>(); }

}  // namespace zipsetup
