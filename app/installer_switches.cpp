#include "app/installer_switches.h"

#include <string>
#include <vector>

#include "app/run_control.h"
#include "common/command_line.h"
#include "common/gbk_texts.h"
#include "common/run_outcome.h"

namespace zipsetup {

namespace {

enum SwitchIndex { kSilent, kPassive, kDirectory, kLog, kQuestion, kHelp, kNoShortcut, kNoStartMenu };

const std::vector<SwitchRule>& SwitchTable() {
    static const std::vector<SwitchRule> table = {
        {"S", SwitchKind::Flag},       {"P", SwitchKind::Flag},    {"D", SwitchKind::LastValue},
        {"LOG", SwitchKind::Value},    {"?", SwitchKind::Flag},    {"HELP", SwitchKind::Flag},
        {"NOSHORTCUT", SwitchKind::Flag}, {"NOSTARTMENU", SwitchKind::Flag},
    };
    return table;
}

struct HelpRow {
    const char* name;
    const char* meaning;
};
constexpr HelpRow kHelpRows[] = {
    {texts::kHelpSilentName, texts::kHelpSilent},       {texts::kHelpPassiveName, texts::kHelpPassive},
    {texts::kHelpDirectoryName, texts::kHelpDirectory}, {texts::kHelpLogName, texts::kHelpLog},
    {texts::kHelpNoShortcutName, texts::kHelpNoShortcut}, {texts::kHelpNoStartMenuName, texts::kHelpNoStartMenu},
    {texts::kHelpHelpName, texts::kHelpHelp},
};

}  // namespace

// Bit 0x20 folds the drive letter to lower case, so C (0x43) becomes c (0x63). "C:\Apps" passes;
// "C:" is too short and "C:Apps" has no separator in third place, so both fail, as does an empty
// path.
bool IsAbsoluteDirectory(const Text& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
    const char drive = path.empty() ? '\0' : static_cast<char>(path[0] | 0x20);
    return path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

InstallerSwitches ReadInstallerSwitches(const Text& commandLine) {
    const SwitchParse parse = ParseSwitches(commandLine, SwitchTable());
    InstallerSwitches switches;
    switches.invalidArgument = parse.invalidArgument;
    if (parse.values[kPassive].given) switches.mode = RunMode::Passive;
    if (parse.values[kSilent].given) switches.mode = RunMode::Silent;
    switches.help = parse.values[kQuestion].given || parse.values[kHelp].given;
    switches.logFile = parse.values[kLog].value;
    switches.noShortcut = parse.values[kNoShortcut].given;
    switches.noStartMenu = parse.values[kNoStartMenu].given;
    const SwitchValue& directory = parse.values[kDirectory];
    if (directory.given) {
        switches.directoryGiven = true;
        switches.directory = directory.value;
        if (!IsAbsoluteDirectory(directory.value) && switches.invalidArgument.empty())
            switches.invalidArgument = directory.argument;
    }
    return switches;
}

Text SwitchesHelpText() {
    Text help = Text(texts::kHelpUsage) + "\r\n\r\n";
    // A box expands a tab to the next stop of its font, so names longer
    // than one stop ("/NOSHORTCUT") would push their meaning a stop further
    // than the short ones': each meaning goes under its name instead. The
    // exit codes all fit before the first stop and keep their tab.
    for (const HelpRow& row : kHelpRows) help += Text(row.name) + "\r\n    " + row.meaning + "\r\n";
    help += Text("\r\n") + texts::kHelpExitCodes + "\r\n";
    for (const OutcomeCode& row : kOutcomeCodes)
        help += std::to_string(row.exitCode) + "\t" + OutcomeText(row.outcome) + "\r\n";
    return help;
}

}  // namespace zipsetup
