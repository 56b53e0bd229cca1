// zipsetup-pack: makes setup packages and installers, and shows what the
// installer would make of one.
//
// Exit codes: 0 done (inspect: the installer would accept the package),
// 1 inspect: the installer would refuse it; build and embed: the output
// could not be written, 2 usage or input error.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/pack/commands.h"
#include "tools/pack/host_glue.h"
#include "tools/pack/pack_error.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

using namespace zipsetup::pack;

// Each option is bound to a field of *o. The parser writes the field while parsing and leaves it
// at its default when the option is absent, so *o has to live until parse has returned. Only
// --name and --output are required here; the choice between --files and --zip is left to RunBuild.
void AddBuildOptions(CLI::App* build, BuildOptions* o) {
    build->add_option("--name", o->name, "the software's name (also names its uninstall entry)")->required();
    build->add_option("--files", o->filesFolder, "folder whose contents are installed");
    build->add_option("--zip", o->zipFile, "ZIP archive whose contents are installed (instead of --files)");
    build->add_option("--license", o->licenseFile, "UTF-8 text file: the licence agreement");
    build->add_option("--license-title", o->licenseTitle, "title of the licence agreement");
    build->add_option("--notice", o->noticeFile, "UTF-8 text file: the installation page text");
    build->add_option("--notice-title", o->noticeTitle, "title of the installation page");
    build->add_option("--icon", o->iconFile, "icon file (ICO)");
    build->add_option("--cover", o->coverFile, "cover picture (BMP, PNG, JPEG, GIF)");
    build->add_option("--run", o->runAfterInstall, "command line to run after installing, relative to the target");
    build->add_option("--end-processes", o->processesToEnd, "executables to end before installing, comma-separated");
    build->add_option("--shortcut", o->shortcutSpec, "desktop shortcut: target|name|description");
    build->add_option("--error-url", o->errorPageUrl, "web page opened when installation fails");
    build->add_option("--stub", o->stubFile, "installer stub (default: zipsetup-stub.exe beside this tool)");
    build->add_option("--salt-file", o->saltFile, "79-byte integrity salt of the stub (default: built in)");
    build->add_option("-o,--output", o->output, "output: an installer when it ends in .exe, else the raw package")
        ->required();
}

// What the installer executable says about itself (its version resource).
void AddExeOptions(CLI::App* command, ExeDetails* o) {
    command->add_option("--version", o->version, "product and file version: 1.2.3 or 1.2.3.4");
    command->add_option("--publisher", o->publisher, "the publisher (CompanyName)");
    command->add_option("--copyright", o->copyright, "copyright notice (LegalCopyright)");
    command->add_option("--description", o->description,
                        "file description (default: the software's name and \" 安装程序\")");
}

int Run(int argc, char** argv) {
    CLI::App app{"zipsetup-pack: builds setup packages and installers, and inspects them"};
    // Exactly one subcommand has to be given; none or two end as a parse error. The dispatch below
    // relies on this when it takes whatever is neither build nor embed to be inspect.
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 done (inspect: the installer would accept the package); 1 inspect: the installer "
        "would refuse it, build and embed: the output could not be written; 2 usage or input error.");
    // All three option sets are declared before the parser runs because the options registered
    // below keep references to their fields. One run fills only the set of the subcommand it was
    // given.
    BuildOptions build;
    EmbedOptions embed;
    InspectOptions inspect;

    CLI::App* buildCommand = app.add_subcommand("build", "make a package or an installer");
    AddBuildOptions(buildCommand, &build);
    // The version resource options are shared with embed. They go into the ExeDetails held inside
    // each command's own options, so the two commands never write to the same fields.
    AddExeOptions(buildCommand, &build.exe);

    CLI::App* embedCommand = app.add_subcommand("embed", "put package bytes into a stub, unchanged");
    embedCommand->add_option("--package", embed.packageFile, "the package file")->required();
    embedCommand->add_option("--stub", embed.stubFile, "installer stub (default: zipsetup-stub.exe beside this tool)");
    embedCommand->add_option("-o,--output", embed.output, "the installer to write")->required();
    AddExeOptions(embedCommand, &embed.exe);

    CLI::App* inspectCommand = app.add_subcommand("inspect", "show what the installer makes of a package");
    inspectCommand->add_flag("--json", inspect.json, "one JSON object");
    inspectCommand->add_option("--salt-file", inspect.saltFile, "79-byte integrity salt (default: built in)");
    inspectCommand->add_option("file", inspect.file, "an installer or a raw package")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help text or the error and gives CLI11's own code. That is 0 for --help,
        // and a number of the library's choosing for a real error such as a missing --name, so
        // every nonzero code is folded into 2 to keep to the documented exit codes.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kExitUsage;
    }

    try {
        if (app.got_subcommand("build")) return RunBuild(build, std::cout);
        if (app.got_subcommand("embed")) return RunEmbed(embed, std::cout);
        // Reached only for inspect. Its return value becomes the exit code as it is, which is how
        // a refused package ends with 1 without an exception.
        return RunInspect(inspect, std::cout);
    } catch (const InputError& e) {
        // InputError and OutputError both derive from std::runtime_error, so their handlers have
        // to stand before the one for std::exception; behind it they would never be chosen, and a
        // bad input would end with 1 instead of 2.
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitUsage;
    } catch (const OutputError& e) {
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitRefused;
    } catch (const std::exception& e) {
        // Whatever else is thrown, such as std::bad_alloc, also ends with 1, so that 2 stays
        // reserved for what the caller can correct in the command line or the inputs.
        std::cerr << "zipsetup-pack: " << e.what() << "\n";
        return kExitRefused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    PrepareConsole();
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    // The pointers lead into the strings' own buffers. `arguments` must therefore be neither
    // changed nor destroyed until Run returns, and it must be complete before this loop starts. An
    // empty argument works too: its element 0 is the terminating null.
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    // Closes the array as argv[argc] does in a normal main. The count passed to Run comes from
    // `arguments`, so this entry is not counted: three arguments make four pointers and an argc of
    // 3.
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
}
