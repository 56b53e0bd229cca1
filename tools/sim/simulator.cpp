/*
 * Runs the installer's or uninstaller's code once on the simulated platform and reports what
 * happens as JSON lines. The command line is parsed into a SimOptions, with the words after the
 * installer's name becoming queued user actions. RunSimulator then reads the input files, resets
 * the host's state, applies the options to it and calls the program's entry point. That state is
 * shared by the whole process, so the order counts: resets first, then the Windows kind and the
 * root folder, then whatever depends on them. The program's exit comes back as a ProcessExit
 * exception that carries the exit code.
 */
#include "tools/sim/simulator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/installer_main.h"
#include "app/installer_switches.h"
#include "app/uninstaller_main.h"
#include "package/uninstaller_program.h"
#include "platform/codepage.h"
#include "platform/host/host_events.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tools/files/file_bytes.h"
#include "tools/sim/installer_file.h"
#include "tools/sim/process_list_file.h"
#include "tools/sim/registry_file.h"

namespace zipsetup::sim {

// Printed by main for --help and after each usage error. A new option or event needs its text here
// as well as its branch in ParseSimArguments or ParseSimEvent.
const char kSimUsage[] =
    "usage: zipsetup-sim [--root DIR | --keep] [--registry FILE.reg] [--processes FILE] [--windows 32|64]\n"
    "                    [--machine x86|x64|arm64] [--x64-emulation yes|no]\n"
    "                    [--command-line ARGUMENTS] [--elevated yes|no] [--account user|system]\n"
    "                    [--disk-free BYTES] [--crash-after-writes N] [--dpi DPI]\n"
    "                    [--answers yes|no|ok|retry|continue|cancel,...]\n"
    "                    INSTALLER-OR-PACKAGE EVENT...\n"
    "events: accept (install), reject (cancel), path=TEXT, browse=PATH, browse-cancel,\n"
    "        cover-click, close, wait (the next events arrive at a later check), dpi=DPI\n";

namespace {

// The limit passed is the largest 64-bit number, so size alone does not refuse a file. Every
// result other than Read gives the same message.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    if (ReadFileBytes(path, std::numeric_limits<std::uint64_t>::max(), bytes) == FileReadResult::Read) return true;
    *error = "cannot read " + path;
    return false;
}

// `bad` comes back from the conversion and is quoted, so that the user sees which part of the text
// was refused.
bool ToGbk(const std::string& utf8, Text* gbk, std::string* error) {
    std::string bad;
    if (Utf8ToGbk(utf8, gbk, &bad)) return true;
    *error = "not representable in code page 936: " + bad;
    return false;
}

// ordered_json keeps the order of insertion, so "event" comes first, then the texts, then the
// numbers. The indent of -1 keeps the object on one line, and the replace handler puts U+FFFD in
// place of invalid UTF-8 where dump would otherwise throw.
std::string JsonLine(const host::HostEvent& event) {
    nlohmann::ordered_json line;
    line["event"] = event.event;
    for (const auto& [key, text] : event.texts) line[key] = text;
    for (const auto& [key, number] : event.numbers) line[key] = number;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A new temporary root laid out like a fresh Windows: Program Files (and
// Program Files (x86) on 64-bit Windows) and the user's folders.
bool MakeTemporaryRoot(int windowsBits, std::string* root, std::string* error) {
    // mkdtemp writes the final name over the six X characters, so `pattern` must be a writable
    // string and holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zipsetup-sim-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        *error = "cannot make a temporary folder";
        return false;
    }
    *root = pattern;
    // The user's folders are not made here: RunSimulator calls host::CreateUserFolders once the
    // root is set, which also serves a root given with --root.
    std::filesystem::create_directory(pattern + "/Program Files");
    if (windowsBits == 64) std::filesystem::create_directory(pattern + "/Program Files (x86)");
    return true;
}

}  // namespace

// The action starts as a click on the window, and each branch changes only what differs: accept
// and reject keep the kind Click and name another control, while the others replace the kind.
// `action` is overwritten even when the word is refused.
bool ParseSimEvent(const std::string& word, host::UserAction* action, std::string* error) {
    using host::UserActionKind;
    *action = host::UserAction{UserActionKind::Click, ControlId::Window, Text()};
    if (word == "accept" || word == "install") {
        action->control = ControlId::AcceptButton;
    } else if (word == "reject" || word == "cancel") {
        action->control = ControlId::RejectButton;
    } else if (word.compare(0, 5, "path=") == 0) {
        action->kind = UserActionKind::SetPathText;
        // Only the conversion to GBK can refuse the text. Whether it is a usable path is left to
        // the installer under test, so bad paths can be tried too.
        return ToGbk(word.substr(5), &action->text, error);
    } else if (word.compare(0, 7, "browse=") == 0) {
        action->kind = UserActionKind::BrowseAnswer;
        return ToGbk(word.substr(7), &action->text, error);
    } else if (word == "browse-cancel") {
        action->kind = UserActionKind::BrowseCancel;
    } else if (word == "cover-click") {
        action->kind = UserActionKind::CoverClick;
    } else if (word == "close") {
        action->kind = UserActionKind::Close;
    } else if (word.compare(0, 4, "dpi=") == 0) {
        action->kind = UserActionKind::DpiChange;
        char* end = nullptr;
        const long dpi = std::strtol(word.c_str() + 4, &end, 10);
        // `*end` refuses trailing text such as "dpi=96x". strtol returns its limit for a number
        // that is too large, so the range check catches that as well, and the cast to int below
        // loses nothing.
        if (word.size() == 4 || *end != '\0' || dpi < 48 || dpi > 960) {
            *error = "dpi= takes a DPI from 48 to 960";
            return false;
        }
        action->dpi = static_cast<int>(dpi);
    } else if (word == "wait") {
        action->kind = UserActionKind::Wait;
    } else {
        *error = "unknown event: " + word;
        return false;
    }
    return true;
}

// Expects options first, then the installer, then events. The first word that does not start with
// "--" ends the options, so an option placed after the installer is read as an event and refused.
// On failure `options` keeps what was set up to that point.
bool ParseSimArguments(const std::vector<std::string>& arguments, SimOptions* options,
                       std::string* error) {
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.compare(0, 2, "--") != 0) break;
        if (a == "--keep") {
            options->keep = true;
            continue;
        }
        // Every option except --keep takes the next word as its value, even one that starts with
        // "--". So --command-line can pass on text that looks like an option.
        if (i + 1 >= arguments.size()) {
            *error = a + " needs a value";
            return false;
        }
        // Steps onto the value; the loop's own increment then moves past it.
        const std::string& value = arguments[++i];
        if (a == "--root") {
            options->root = value;
        } else if (a == "--registry") {
            options->registryFile = value;
        } else if (a == "--processes") {
            options->processesFile = value;
        } else if (a == "--command-line") {
            options->commandLine = value;
        } else if (a == "--elevated") {
            if (value != "yes" && value != "no") {
                *error = "--elevated takes yes or no";
                return false;
            }
            options->elevated = value == "yes";
        } else if (a == "--account") {
            if (value != "user" && value != "system") {
                *error = "--account takes user or system";
                return false;
            }
            options->localSystem = value == "system";
        } else if (a == "--answers") {
            // The buttons that close the message boxes, in order.
            options->boxAnswers.clear();
            std::size_t start = 0;
            // The `<=` makes an empty last entry count: "yes," has size 4, and after "yes" start
            // is 4, so one more round sees an empty answer and refuses it. For "yes,no" start goes
            // from 0 to 4 to 7 and the loop ends. The min turns "no comma found" into the end of
            // the value.
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                const std::string answer = value.substr(start, comma - start);
                // The buttons' IDOK, IDCANCEL, IDRETRY, IDYES, IDNO and
                // IDCONTINUE (retry answers a cancel/try/continue box with
                // its IDTRYAGAIN).
                static const std::pair<const char*, int> kButtons[] = {
                    {"ok", 1}, {"cancel", 2}, {"retry", 4}, {"yes", 6}, {"no", 7}, {"continue", 11}};
                const auto button = std::find_if(std::begin(kButtons), std::end(kButtons),
                                                 [&](const auto& b) { return answer == b.first; });
                if (button == std::end(kButtons)) {
                    *error = "--answers takes yes, no, ok, retry, continue or cancel, separated by commas";
                    return false;
                }
                options->boxAnswers.push_back(button->second);
                start = comma + 1;
            }
        } else if (a == "--disk-free" || a == "--crash-after-writes") {
            // Both options are parsed alike; the conditional expression at the end picks the field
            // that receives the number.
            char* end = nullptr;
            const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the result, so "-1" would become the largest
            // number; the check of the first character refuses it.
            if (value.empty() || *end != '\0' || value[0] == '-') {
                *error = a + (a == "--disk-free" ? " takes a number of bytes" : " takes a number of changes");
                return false;
            }
            (a == "--disk-free" ? options->diskFree : options->crashAfterWrites) = number;
        } else if (a == "--dpi") {
            char* end = nullptr;
            const long dpi = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || dpi < 48 || dpi > 960) {
                *error = "--dpi takes a DPI from 48 to 960";
                return false;
            }
            options->dpi = static_cast<int>(dpi);
        } else if (a == "--windows") {
            if (value != "32" && value != "64") {
                *error = "--windows takes 32 or 64";
                return false;
            }
            options->windowsBits = value == "32" ? 32 : 64;
        } else if (a == "--machine") {
            constexpr std::pair<const char*, host::Machine> kMachines[] = {
                {"x86", host::Machine::X86}, {"x64", host::Machine::X64}, {"arm64", host::Machine::Arm64}};
            // Cleared first, so that an unknown name is noticed even when an earlier --machine had
            // set a valid one.
            options->machine.reset();
            for (const auto& [name, machine] : kMachines)
                if (value == name) options->machine = machine;
            if (!options->machine) {
                *error = "--machine takes x86, x64 or arm64";
                return false;
            }
            // The machine decides the bits as well, because MakeTemporaryRoot and
            // host::SetWindowsBits go by windowsBits. Of --machine and --windows, the later one on
            // the command line sets that field.
            options->windowsBits = *options->machine == host::Machine::X86 ? 32 : 64;
        } else if (a == "--x64-emulation") {
            if (value != "yes" && value != "no") {
                *error = "--x64-emulation takes yes or no";
                return false;
            }
            // Takes effect only together with --machine: RunSimulator passes it on in the
            // SetMachine call, which it skips when no machine is given.
            options->x64Emulation = value == "yes";
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    // Reached with i at the end when there were only options, or no arguments at all.
    if (i >= arguments.size()) {
        *error = "no installer or package given";
        return false;
    }
    options->installer = arguments[i++];
    for (; i < arguments.size(); ++i) {
        host::UserAction action;
        // Actions are kept in the order typed, which is the order in which RunSimulator queues
        // them.
        if (!ParseSimEvent(arguments[i], &action, error)) return false;
        options->actions.push_back(action);
    }
    return true;
}

// Where the program runs from: its own place when it lies on the simulated
// drive C: (an uninstaller in the software's folder), else the user's
// Downloads folder.
Text ModulePath(const std::string& hostFile) {
    std::error_code failed;
    const std::filesystem::path file = std::filesystem::weakly_canonical(hostFile, failed);
    const std::filesystem::path root = std::filesystem::weakly_canonical(host::RootFolder(), failed);
    const std::filesystem::path relative = file.lexically_relative(root);
    Text path;
    // An empty result means the two paths have no relation, and a leading ".." means the file lies
    // outside the root; both go on to the Downloads folder.
    if (!relative.empty() && *relative.begin() != ".." && Utf8ToGbk(relative.string(), &path)) {
        // Replacing single bytes is right even in GBK text: the second byte of a GBK character is
        // 0x40 or higher, so it is never "/" (0x2F).
        for (char& c : path)
            if (c == '/') c = '\\';
        return "C:\\" + path;
    }
    Text fileName;
    // A name that GBK cannot hold is replaced by a plain one, so the module path always ends in a
    // file name.
    if (!Utf8ToGbk(file.filename().string(), &fileName) || fileName.empty()) fileName = "setup.exe";
    return Text(host::kDownloadsFolder) + "\\" + fileName;
}

// The input files are read before any host state is touched. Failures return 2 and set `error`;
// since the installer's own exit code is returned the same way, a caller tells the two apart by
// `error`.
int RunSimulator(const SimOptions& options, const std::function<void(const std::string&)>& emitLine,
                 std::string* error) {
    constexpr int kUsageError = 2;
    // The installer is mapped, as Windows maps an executable's image; its
    // package is read in place.
    auto installer = std::make_shared<FileView>();
    // Shared ownership, because the host is handed the view together with spans that point into
    // it.
    if (ViewFileBytes(options.installer, std::numeric_limits<std::uint64_t>::max(), installer.get()) !=
        FileReadResult::Read) {
        *error = "cannot read " + options.installer;
        return kUsageError;
    }
    std::string registryBytes;
    if (!options.registryFile.empty() &&
        !ReadWholeFile(options.registryFile, &registryBytes, error)) {
        return kUsageError;
    }
    std::vector<ListedProcess> processes;
    if (!options.processesFile.empty()) {
        std::string processBytes;
        if (!ReadWholeFile(options.processesFile, &processBytes, error) ||
            !ParseProcessList(processBytes, &processes, error)) {
            return kUsageError;
        }
    }

    // Clears what an earlier run in this process may have left. The sink goes first, since it
    // refers to the emitLine of the run that set it. The settings below must follow the resets.
    host::SetEventSink(nullptr);
    host::ResetHostPlatform();
    host::ResetWindowModel();
    ResetInstallerForNextRun();
    host::SetWindowsBits(options.windowsBits);
    if (options.machine) host::SetMachine(*options.machine, options.x64Emulation);

    std::string root = options.root;
    bool announceRoot = false;
    // A temporary drive C: holds a whole installation: it goes with the run
    // unless kept.
    struct TemporaryRoot {
        // Stays empty with --root or --keep, and then nothing is deleted. Otherwise the destructor
        // removes the folder on each way out from here on, error returns included; the error_code
        // overload keeps a failed removal from throwing.
        std::string path;
        ~TemporaryRoot() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } temporary;
    if (root.empty()) {
        if (!MakeTemporaryRoot(options.windowsBits, &root, error)) return kUsageError;
        announceRoot = true;
        if (!options.keep) temporary.path = root;
    } else {
        // The error code is not looked at: what counts is whether a folder is there afterwards. An
        // existing folder passes, a plain file of that name does not.
        std::error_code failed;
        std::filesystem::create_directories(root, failed);
        if (!std::filesystem::is_directory(root)) {
            *error = "cannot use " + root + " as drive C:";
            return kUsageError;
        }
    }
    // Made absolute, so that the root does not depend on the current folder during the run.
    host::SetRootFolder(std::filesystem::absolute(root).lexically_normal().string());
    host::CreateUserFolders();
    // Must come after SetWindowsBits, because the view that a WOW6432Node key goes to depends on
    // it, and after the resets, which would otherwise follow the loading.
    if (!registryBytes.empty() && !LoadRegistryFile(registryBytes, error)) return kUsageError;
    for (const ListedProcess& process : processes) {
        host::AddProcess(process.id, process.name);
        if (process.behaviour != CloseBehaviour::NoWindow)
            host::AddProgramWindow(process.id, process.windowTitle, process.behaviour == CloseBehaviour::Closes);
    }
    host::SetDisplayDpi(options.dpi);

    // ModulePath compares the installer's place with host::RootFolder(), so the root has to be set
    // by now.
    host::SetModuleFileName(ModulePath(options.installer));
    const ByteSpan package = PackageFromInstallerFile(installer->bytes());
    // An uninstaller runs the uninstaller program's code, with the record
    // beside it.
    const bool uninstaller = IsUninstallerProgram(installer->bytes());
    // The package span and the uninstaller check are taken before this point because the next call
    // moves `installer` away; it must not be used after that.
    host::SetOwnExecutable(installer, installer->bytes());
    host::SetEmbeddedPackage(std::move(installer), package);
    // As Windows hands a command line to the installer: what code page 936
    // cannot hold comes in marked.
    host::SetCommandLineArguments(Utf8ToGbkMarked(options.commandLine));
    host::SetElevated(options.elevated);
    host::SetLocalSystem(options.localSystem);
    host::SetMessageBoxAnswers(options.boxAnswers);
    host::SetWriteLimit(options.diskFree);
    // As a power cut: the files stay as they are under the root.
    host::SetCrashAfterChanges(options.crashAfterWrites);
    // The whole list is queued before the program starts, since nothing can be added by hand
    // during a headless run.
    for (const host::UserAction& action : options.actions) host::QueueUserAction(action);

    // Set only now, so that the preparation above reports no events. The lambda holds a reference
    // to the caller's emitLine, so both returns below take the sink away again.
    host::SetEventSink([&emitLine](const host::HostEvent& event) { emitLine(JsonLine(event)); });
    if (announceRoot) {
        // Sent only for a temporary root, whose path the caller cannot know beforehand. A "kept"
        // of 0 says that the folder is gone once the run is over.
        host::EmitEvent(host::HostEvent{"root", {{"path", host::RootFolder()}}, {{"kept", options.keep ? 1 : 0}}});
    }
    int exitCode = 0;
    // An exit from deep inside the program unwinds to the catch below. An ordinary return from
    // InstallerMain goes through platform::ExitProcess too, so the exit code is picked up in one
    // place.
    try {
        if (uninstaller) UninstallerMain();
        // An exit thrown inside InstallerMain skips FinishOrderlyEnd; only a normal return reaches
        // it.
        const int runResult = InstallerMain();
        FinishOrderlyEnd(runResult);
        platform::ExitProcess(runResult);
    } catch (const host::ProcessExit& exit) {
        exitCode = exit.exitCode;
    }
    // A run given a command line ends its report with what a deployment
    // tool sees: the code, whether a window came up, the log file.
    if (options.commandLine.empty()) {
        host::SetEventSink(nullptr);
        return exitCode;
    }
    nlohmann::ordered_json end;
    end["event"] = "end";
    end["exitCode"] = exitCode;
    end["windowCreated"] = host::WindowWasCreated();
    // The log file the command line names, read back as the installer left it.
    const Text logFile = ReadInstallerSwitches(platform::CommandLine()).logFile;
    // The switches are read from the platform's command line, which holds the GBK form with its
    // marks, and not from the UTF-8 option. This way the path is the one the program was given.
    if (!logFile.empty()) {
        end["logFile"] = GbkToUtf8(logFile);
        std::string content;
        // Turns the simulated path into a file on this machine. It has to be read before the
        // function returns, because `temporary` then deletes the root.
        const auto hostPath = host::HostPathOf(logFile);
        if (hostPath && ReadFileBytes(*hostPath, std::numeric_limits<std::uint64_t>::max(), &content) ==
                            FileReadResult::Read) {
            end["log"] = content;
        } else {
            // null means that a log was named but could not be read; an empty log gives an empty
            // string.
            end["log"] = nullptr;
        }
    }
    // The log's bytes went in unconverted, so here too the replace handler keeps invalid UTF-8
    // from making dump throw.
    emitLine(end.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    host::SetEventSink(nullptr);
    return exitCode;
}

}  // namespace zipsetup::sim
