/*
 * Describes the options of `build` as data, so that code walking the table can fill a BuildOptions
 * without naming its members. Each row ties a key to a member through a pointer to member: a
 * std::string for texts, paths and numbers, a bool for switches. BuildOptionTable builds the rows
 * on its first call and hands out the same list from then on, and FindBuildOption searches that
 * list and returns a pointer into it. Defaults appear here only as words in the help texts; the
 * rows hold no default values, so a changed default has to be changed in both places.
 */
#include "tools/pack/build_option_table.h"

namespace zipsetup::pack {

// The list is a local static: it is built on the first call, whichever file makes it, so the table
// may be used even while other static objects are being initialised. The reference stays valid
// until static objects are destroyed at exit.
const std::vector<BuildOptionRow>& BuildOptionTable() {
    using K = OptionKind;
    using O = BuildOptions;
    // Values are matched to BuildOptionRow by position. Help, separator and example are neighbours
    // of the same type, so swapping two of them still compiles: in the end-processes row "," is
    // the separator and "demo-app.exe" the example, and an array of a.exe and b.exe in a project
    // file becomes "a.exe,b.exe". A switch leaves the string member null and names its bool as the
    // ninth value; the other rows stop at eight and get a null `flag` from its default. A reader
    // of the table must therefore look at the kind before using either pointer, since using a null
    // pointer to member is undefined.
    static const std::vector<BuildOptionRow> kRows = {
        {"name", nullptr, &O::name, K::kText, "the software's name: its folder's name and its uninstall entry",
         nullptr, "演示软件", true},
        {"folder", nullptr, &O::softwareFolder, K::kPath,
         "the software's own folder: its contents install into the folder <name> in the installation directory",
         nullptr, "app", false},
        {"files", nullptr, &O::filesFolder, K::kPath,
         "instead of folder: a folder whose contents install into the installation directory as they are (it "
         "holds the folder <name>)",
         nullptr, "files", false},
        {"zip", nullptr, &O::zipFile, K::kPath,
         "instead of folder: a ZIP archive whose contents install into the installation directory as they are",
         nullptr, "app.zip", false},
        {"license", nullptr, &O::licenseFile, K::kPath,
         "text file: the licence agreement (UTF-8, UTF-16 with a byte-order mark, or GBK)", nullptr, "license.txt",
         false},
        {"license-title", nullptr, &O::licenseTitle, K::kText, "title of the licence agreement", nullptr, "许可协议",
         false},
        {"notice", nullptr, &O::noticeFile, K::kPath,
         "text file: the installation page text (UTF-8, UTF-16 with a byte-order mark, or GBK)", nullptr,
         "notice.txt", false},
        {"notice-title", nullptr, &O::noticeTitle, K::kText, "title of the installation page", nullptr, "安装说明",
         false},
        {"text-encoding", nullptr, &O::textEncoding, K::kText,
         "encoding of the licence and notice files: auto (default), utf-8 or gbk (a project file is always UTF-8)",
         nullptr, "auto", false},
        {"icon", nullptr, &O::iconFile, K::kPath, "window icon: an ICO or CUR file", nullptr, "app.ico", false},
        {"cover", nullptr, &O::coverFile, K::kPath, "cover picture: BMP, PNG, JPEG, GIF, PCX, ICO or CUR", nullptr,
         "cover.png", false},
        {"cover-url", nullptr, &O::coverUrl, K::kText,
         "web page a click on the cover picture opens (without it the click does nothing)", nullptr,
         "https://example.com/", false},
        {"run", nullptr, &O::runAfterInstall, K::kText,
         "command line to run after installing: a program relative to the installation directory (so <name>\\ "
         "first), then arguments",
         nullptr, "演示软件\\demo-app.exe", false},
        {"end-processes", nullptr, &O::processesToEnd, K::kText,
         "executables to end before installing, comma-separated", ",", "demo-app.exe", false},
        {"shortcut", nullptr, &O::shortcutSpec, K::kText,
         "desktop shortcut: target|name|description (target relative to the installation directory, so <name>\\ "
         "first)", "|",
         "演示软件\\demo-app.exe|演示软件|", false},
        {"error-url", nullptr, &O::errorPageUrl, K::kText, "web page opened when installation fails", nullptr,
         "https://example.com/help", false},
        {"version", nullptr, &O::version, K::kText,
         "product and file version of the installer, and the uninstall entry's version: 1.2.3 or 1.2.3.4", nullptr,
         "1.0.0", false},
        {"publisher", nullptr, &O::publisher, K::kText,
         "the publisher, shown in the installer's details and the uninstall entry", nullptr, "示例公司", false},
        {"copyright", nullptr, &O::copyright, K::kText, "copyright notice, shown in the installer's details", nullptr,
         "© 2026 示例公司", false},
        {"description", nullptr, &O::description, K::kText,
         "the installer's file description (default: the software's name and \" 安装程序\")", nullptr, nullptr,
         false},
        {"uninstall", nullptr, nullptr, K::kFlag,
         "list installations in Apps & features with an uninstaller; the entry shows version and publisher",
         nullptr, "true", false, &O::uninstall},
        {"scope", nullptr, &O::scope, K::kText,
         "machine (default): for every user, asks for elevation, installs into Program Files, entry under "
         "HKEY_LOCAL_MACHINE; user: for this user only, no elevation, installs into the user's "
         "AppData\\Local\\Programs, entry under HKEY_CURRENT_USER",
         nullptr, "machine", false},
        {"sign-command", nullptr, &O::signCommand, K::kText,
         "a command that signs a file, naming it {in} and {out} (a signed copy) or {file} (signed in place): run "
         "on the uninstaller before it is sealed in, and on the finished installer last",
         nullptr, "osslsigncode sign -certs publisher.crt -key publisher.key -h sha256 -in {in} -out {out}", false},
        {"uninstaller-file", nullptr, &O::uninstallerFile, K::kPath,
         "the uninstaller `zipsetup-pack uninstaller` wrote, signed by hand: sealed in instead of making one "
         "(only that same image apart from its signature)",
         nullptr, nullptr, false},
        {"level", nullptr, &O::level, K::kNumber,
         "effort: solid 0 (quick, for trial builds) to 9 (default, smallest); with compression = \"deflate\" "
         "0 (store) to 12 (default 10)",
         nullptr, "9", false},
        {"compression", nullptr, &O::compression, K::kText,
         "archive form: solid (one XZ stream, default for installers) or deflate (default for raw packages)",
         nullptr, "solid", false},
        {"threads", nullptr, &O::threads, K::kNumber,
         "cores to compress on (default: those the process may use, by its CPU set and its container's or job's "
         "quota)",
         nullptr, nullptr, false},
        {"progress", nullptr, nullptr, K::kFlag,
         "show progress on stderr also when it is no terminal (on a terminal it is always shown)", nullptr, nullptr,
         false, &O::progress},
        {"stub", nullptr, &O::stubFile, K::kPath, "installer stub (default: zipsetup-stub.exe beside this tool)",
         nullptr, nullptr, false},
        {"salt-file", nullptr, &O::saltFile, K::kPath, "79-byte integrity salt of the stub (default: built in)",
         nullptr, nullptr, false},
        {"output", "-o", &O::output, K::kPath, "output: an installer when it ends in .exe, else the raw package",
         nullptr, "setup.exe", true},
    };
    // Returned by reference and const: the rows never move or change, which is what lets
    // FindBuildOption give out their addresses.
    return kRows;
}

// The key is the bare name, compared exactly and with case: "output" is found, while "--output",
// "-o" and "Output" are not. The caller has to remove the dashes first, and also the "no-" of a
// switch turned off, because "no-progress" is no key.
const BuildOptionRow* FindBuildOption(const std::string& key) {
    // The loop variable must stay a reference. With a copy, the address returned would point to a
    // row that is gone when the function ends. Should two rows share a key, the first is the one
    // found.
    for (const BuildOptionRow& row : BuildOptionTable())
        if (key == row.key) return &row;
    // An unknown key is not an error here; the caller has to test for nullptr before using the
    // row.
    return nullptr;
}

}  // namespace zipsetup::pack
