// zipsetup-pack: makes setup packages and installers, and shows what the
// installer would make of one.
//
// Exit codes: 0 done (inspect: the installer would accept the package),
// 1 inspect: the installer would refuse it; build and embed: the output
// could not be written, 2 usage or input error.
#include <CLI/CLI.hpp>

#include <iostream>
#include <set>

#include "tools/pack/cli/build_option_table.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/cli/project_file.h"
#include "tools/pack/cli/publish_commands.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"

namespace {

// Also the code for an OutputError and for other standard exceptions caught in Run; inspect's own
// refusal arrives as the return value of RunInspect.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

using namespace zipsetup::pack;

// One option a row of the table; the options given are known by their count.
struct BuildCommandLine {
    // The keys are the table's own, so the set made by Given can be looked up row by row in
    // MergeBuildOptions. The CLI::App owns the options, so these pointers are good only while it
    // lives.
    std::vector<std::pair<std::string, CLI::Option*>> options;  // key, option
    std::string projectFile;

    // Tells an option that was given from one left at its default, which the value alone cannot
    // do: --no-<key> leaves a switch false, yet counts as given and so beats a true in the project
    // file. Call it after app.parse; before that the counts are 0 and the project file would
    // override the whole command line.
    std::set<std::string> Given() const {
        std::set<std::string> given;
        for (const auto& [key, option] : options)
            if (option->count() > 0) given.insert(key);
        return given;
    }
};

// Binds each row of the table to its member of `o`. CLI11 keeps references to these members and
// writes to them during the parse, so `o` and `line` must stay alive and in place until then. Each
// subcommand that calls this needs its own pair, or the values and counts of one would show up in
// another.
void AddBuildOptions(CLI::App* build, BuildOptions* o, BuildCommandLine* line) {
    build->add_option("--config", line->projectFile,
                      "project file (TOML) with the options below as keys; options given here override it");
    for (const BuildOptionRow& row : BuildOptionTable()) {
        // The short flag carries its own dash: "-o" with the key "output" makes "-o,--output", and
        // a row without one makes just "--output".
        const std::string flags = (row.shortFlag ? std::string(row.shortFlag) + "," : std::string()) + "--" + row.key;
        // A switch has its negation, to turn off what a project file turns on.
        line->options.emplace_back(
            row.key, row.kind == OptionKind::kFlag
                         ? build->add_flag(flags + ",!--no-" + row.key, o->*(row.flag), row.help)
                         : build->add_option(flags, o->*(row.field), row.help));
    }
}

// What the installer executable says about itself (its version resource);
// build takes the same options from the option table.
void AddExeOptions(CLI::App* command, ExeDetails* o) {
    // After the subcommand's name, --version takes a value and means the product; the app's own
    // flag of that name counts only before it.
    command->add_option("--version", o->version, "product and file version: 1.2.3 or 1.2.3.4");
    command->add_option("--publisher", o->publisher, "the publisher (CompanyName)");
    command->add_option("--copyright", o->copyright, "copyright notice (LegalCopyright)");
    command->add_option("--description", o->description,
                        "file description (default: the software's name and \" 安装程序\")");
}

int Run(int argc, char** argv) {
    CLI::App app{"zipsetup-pack: builds setup packages and installers, and inspects them"};
    // Exactly one subcommand is required, which is why the dispatch at the end can treat inspect
    // as the case left over.
    app.require_subcommand(1);
    // CLI11 ends the parse for this flag by throwing, as it does for --help, so it is answered in
    // the ParseError handler below and no subcommand runs.
    app.set_version_flag("--version", std::string("zipsetup-pack ") + ToolVersion());
    app.footer(
        "Exit codes: 0 done (inspect: the installer would accept the package); 1 inspect: the installer "
        "would refuse it, build and embed: the output could not be written; 2 usage or input error.");
    // The option objects of all subcommands are set up on every run, but only those of the
    // subcommand given are filled. CLI11 holds references to them, so they have to outlive
    // app.parse.
    BuildOptions build;
    EmbedOptions embed;
    InspectOptions inspect;

    BuildCommandLine buildLine;
    AddBuildOptions(app.add_subcommand("build", "make a package or an installer"), &build, &buildLine);
    // A second full set of the build options, so the project file written for build serves this
    // subcommand unchanged.
    BuildOptions uninstaller;
    BuildCommandLine uninstallerLine;
    AddBuildOptions(app.add_subcommand("uninstaller",
                                       "write the package's uninstaller, unsigned, to -o (to sign it by hand and "
                                       "give it back with build --uninstaller-file)"),
                    &uninstaller, &uninstallerLine);
    InitOptions init;
    CLI::App* initCommand = app.add_subcommand("init", "write a commented project file for a folder of software");
    initCommand->add_option("folder", init.folder, "the software's own folder, installed as <name>\\ (default: the "
                                                   "only folder in the current one)");
    initCommand->add_option("-o,--output", init.output, "the project file to write (default: setup.toml)");
    initCommand->add_flag("--force", init.force, "replace an existing project file");

    CLI::App* embedCommand = app.add_subcommand("embed", "put package bytes into a stub, unchanged");
    // Only options that a project file cannot supply are marked required here. Required rows of
    // the build table are checked in MergeBuildOptions, once the file has been read.
    embedCommand->add_option("--package", embed.packageFile, "the package file")->required();
    embedCommand->add_option("--stub", embed.stubFile, "installer stub (default: zipsetup-stub.exe beside this tool)");
    embedCommand->add_option("-o,--output", embed.output, "the installer to write")->required();
    AddExeOptions(embedCommand, &embed.exe);

    CLI::App* inspectCommand = app.add_subcommand("inspect", "show what the installer makes of a package");
    inspectCommand->add_flag("--json", inspect.json, "one JSON object (always with the member list)");
    inspectCommand->add_flag("--list", inspect.list, "list the archive's members as the installer writes them");
    inspectCommand->add_flag("--field-digests", inspect.fieldDigests,
                             "the MD5 of each byte field too (another pass over the archive)");
    inspectCommand->add_option("--salt-file", inspect.saltFile, "79-byte integrity salt (default: built in)");
    inspectCommand->add_option("file", inspect.file, "an installer or a raw package")->required();

    WingetOptions winget;
    BuildCommandLine wingetLine;
    CLI::App* wingetCommand = app.add_subcommand(
        "winget", "write the winget manifests (version, defaultLocale, installer) of a built installer");
    // The whole build table again, so that winget reads the same project file as build. The
    // table's required options are therefore required here too.
    AddBuildOptions(wingetCommand, &winget.project, &wingetLine);
    wingetCommand->add_option("--installer", winget.installer, "the built installer (default: the project's output)");
    wingetCommand
        ->add_option("--add-installer", winget.addedInstallers,
                     "another installer of the same version (another scope or architecture, as one built with "
                     "--scope user) and its download URL: FILE URL; repeatable")
        ->expected(2);
    wingetCommand->add_option("--locale", winget.locale, "the defaultLocale manifest's locale (default: zh-CN)");
    wingetCommand->add_option("--manifest-dir", winget.manifestDir,
                              "where to write them (default: manifests/<letter>/<id parts>/<version>, the "
                              "community repository's folder)");
    wingetCommand->add_flag("--no-desktop-shortcut", winget.noDesktopShortcut,
                            "installs through winget make no desktop shortcut (Custom: /NOSHORTCUT)");
    StoreCheckOptions storeCheck;
    // Needed only as a place for the flag's value. Marking the flag as required is what counts:
    // check without --store ends as a usage error.
    bool store = false;
    CLI::App* checkCommand = app.add_subcommand("check", "check an installer against a store's requirements");
    checkCommand->add_flag("--store", store, "the Microsoft Store's policy for unpackaged EXE installers")
        ->required();
    checkCommand->add_flag("--json", storeCheck.json, "one JSON object");
    checkCommand->add_option("--salt-file", storeCheck.saltFile, "79-byte integrity salt (default: built in)");
    checkCommand->add_option("installer", storeCheck.installer, "the installer")->required();

    // Errors of the command line's form end here; errors in what the options say are thrown later
    // and handled by the second try block.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help, the version or the error, and returns 0 for the first two. CLI11
        // numbers its errors from 100 up, a missing required option being 106, so they are all
        // folded into the one usage code.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kExitUsage;
    }

    try {
        // Given is called only now, after the parse, because it reads the counts. The merge stays
        // inside the try block, since a faulty project file or a missing required option is
        // reported as an InputError.
        if (app.got_subcommand("build"))
            return RunBuild(MergeBuildOptions(build, buildLine.Given(), buildLine.projectFile), std::cout);
        if (app.got_subcommand("uninstaller"))
            return RunUninstallerExport(
                MergeBuildOptions(uninstaller, uninstallerLine.Given(), uninstallerLine.projectFile), std::cout);
        if (app.got_subcommand("init")) return RunInit(init, std::cout);
        if (app.got_subcommand("embed")) return RunEmbed(embed, std::cout);
        if (app.got_subcommand("winget")) {
            // MergeBuildOptions works on a copy and returns it whole, so its argument can also be
            // the target of the assignment.
            winget.project = MergeBuildOptions(winget.project, wingetLine.Given(), wingetLine.projectFile);
            return RunWinget(winget, std::cout);
        }
        if (app.got_subcommand("check")) return RunStoreCheck(storeCheck, std::cout);
        // Inspect is the only subcommand left at this point.
        return RunInspect(inspect, std::cout);
    } catch (const InputError& e) {
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitUsage;
    } catch (const OutputError& e) {
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitRefused;
    } catch (const std::exception& e) {
        // Takes the remaining standard exceptions, such as a failed allocation, so that they end
        // with a message and code 1 instead of leaving Run.
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitRefused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    PrepareConsole();
    // Owns the characters that the pointers below refer to. It must stay unchanged until Run
    // returns, since resizing it could move the strings.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    // Taking the address of element 0 is valid for an empty argument too: it is the terminating
    // null.
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    // Keeps the convention that argv[argc] is null. The count passed on comes from `arguments`, so
    // this entry is not counted.
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
}
