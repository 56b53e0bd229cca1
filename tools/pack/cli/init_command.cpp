// zipsetup-pack init: a commented project file for a folder of software,
// with what can be guessed from the folder filled in.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "tools/pack/cli/build_option_table.h"
#include "tools/pack/cli/commands.h"
#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace {

namespace fs = std::filesystem;

// A TOML basic string.
std::string Quoted(const std::string& value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// A string, or for a row with a separator a list of its pieces.
std::string TomlValue(const BuildOptionRow& row, const std::string& value) {
    if (row.kind == OptionKind::kFlag || row.kind == OptionKind::kNumber) return value;  // true or false, 9
    if (!row.listSeparator) return Quoted(value);
    std::string list = "[";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find(row.listSeparator, start);
        list += (start ? ", " : "") + Quoted(value.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return list + "]";
}

std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return PathToUtf8(a.filename()) < PathToUtf8(b.filename()); });
    return entries;
}

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsExe(const fs::path& path) { return Lowercase(PathToUtf8(path.extension())) == ".exe"; }

// The first .exe in the packer's order (depth first, names in order) whose
// file name is `wanted` (any case), or any .exe for an empty `wanted`, as a
// path relative to `root` with "\" between folders; empty when none.
std::string FindProgram(const fs::path& root, const fs::path& folder, const std::string& wanted) {
    for (const fs::path& entry : SortedEntries(folder)) {
        std::error_code error;
        if (fs::is_directory(entry, error)) {
            const std::string found = FindProgram(root, entry, wanted);
            if (!found.empty()) return found;
        } else if (IsExe(entry) && (wanted.empty() || Lowercase(PathToUtf8(entry.filename())) == wanted)) {
            std::string relative = PathToUtf8(entry.lexically_relative(root));
            std::replace(relative.begin(), relative.end(), '/', '\\');
            return relative;
        }
    }
    return std::string();
}

// The program named like the software's folder is its main one, wherever
// it lies; else the first .exe.
std::string MainProgram(const fs::path& folder) {
    const std::string named = FindProgram(folder, folder, Lowercase(PathToUtf8(folder.filename()) + ".exe"));
    return named.empty() ? FindProgram(folder, folder, std::string()) : named;
}

// The conventional names of the installer's own files, looked for beside
// the project file, beside the software's folder and at its top.
struct ConventionalFile {
    const char* key;
    std::vector<const char*> names;  // lowercase, in order of preference
};

const std::vector<ConventionalFile>& ConventionalFiles() {
    static const std::vector<ConventionalFile> files = {
        {"license", {"license.txt", "licence.txt", "license", "licence", "许可协议.txt"}},
        {"notice", {"notice.txt", "安装说明.txt"}},
        {"icon", {"app.ico", "icon.ico", "setup.ico"}},
        {"cover", {"cover.png", "cover.jpg", "cover.jpeg", "cover.bmp", "cover.gif"}},
    };
    return files;
}

// The file of `folder` called `name` in any case; empty when none.
fs::path FileNamed(const fs::path& folder, const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && Lowercase(PathToUtf8(entry.path().filename())) == name) return entry.path();
    return fs::path();
}

// key -> path relative to the project file's folder, "/" between folders.
std::map<std::string, std::string> FilesFound(const std::vector<fs::path>& places, const fs::path& projectFolder) {
    std::map<std::string, std::string> found;
    for (const ConventionalFile& file : ConventionalFiles()) {
        for (const fs::path& place : places) {
            fs::path hit;
            for (const char* name : file.names)
                if (hit.empty()) hit = FileNamed(place, name);
            if (hit.empty()) continue;
            std::string relative;
            for (const fs::path& part : hit.lexically_relative(projectFolder))
                relative += (relative.empty() ? "" : "/") + PathToUtf8(part);
            found[file.key] = relative;
            break;
        }
    }
    return found;
}

fs::path TheOnlyFolder(const fs::path& folder) {
    std::vector<fs::path> folders;
    for (const fs::path& entry : SortedEntries(folder)) {
        std::error_code error;
        if (fs::is_directory(entry, error) && PathToUtf8(entry.filename())[0] != '.') folders.push_back(entry);
    }
    if (folders.size() != 1)
        throw InputError("give the software's own folder (zipsetup-pack init DIR): the current folder "
                         "holds " + std::to_string(folders.size()) + " folders, not one");
    return folders[0];
}

bool IsInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

int RunInit(const InitOptions& o, std::ostream& out) {
    const fs::path current = fs::current_path();
    const fs::path folder = fs::weakly_canonical(fs::absolute(o.folder.empty() ? TheOnlyFolder(current) : PathFromUtf8(o.folder)));
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw InputError("init " + o.folder + ": not a folder");
    const fs::path output = fs::weakly_canonical(fs::absolute(PathFromUtf8(o.output.empty() ? "setup.toml" : o.output)));
    if (IsInside(output, folder))
        throw InputError("init: the project file " + PathToUtf8(output) + " would lie inside the folder it installs; "
                         "write it elsewhere with -o, or run init from the folder above");
    if (fs::exists(output, error) && !o.force)
        throw InputError("init: " + PathToUtf8(output) + " exists already (--force replaces it)");

    // DIR is the software's own folder: it installs as the folder <name> in
    // the installation directory, and the installer takes the program to
    // start and the shortcut's target relative to the installation
    // directory, so both begin with <name>\.
    const std::string name = PathToUtf8(folder.filename());
    const std::string program = MainProgram(folder);
    std::string relative = PathToUtf8(folder.lexically_relative(output.parent_path()));
    if (relative.empty()) relative = PathToUtf8(folder);

    // The uninstall entry is on, and its version with it (an entry without
    // one would be warned about at every build).
    std::map<std::string, std::string> values = {{"name", name},        {"folder", relative},
                                                 {"uninstall", "true"}, {"version", "1.0.0"},
                                                 {"output", "setup.exe"}};
    if (!program.empty()) {
        const std::string installed = name + "\\" + program;
        values["run"] = installed;
        values["end-processes"] = program.substr(program.rfind('\\') + 1);
        values["shortcut"] = installed + "|" + name + "|";
        // Where Windows' search finds the program, and the one way to start
        // it after a package manager's /NOSHORTCUT installation.
        values["start-menu"] = "true";
    }
    std::string filled;
    for (const auto& [key, path] : FilesFound({output.parent_path(), folder.parent_path(), folder}, output.parent_path())) {
        values[key] = path;
        filled += ", " + key + " \"" + path + "\"";
    }

    std::ostringstream text;
    text << "# zipsetup-pack project file: build the installer with\n"
            "#   zipsetup-pack build --config " << PathToUtf8(output.filename()) << "\n"
            "# Every key is also an option of `zipsetup-pack build` (--name, --folder, ...), and an option\n"
            "# given there overrides the key. Paths are relative to this file. This file is UTF-8; the\n"
            "# licence and notice files may also be UTF-16 with a byte-order mark, or GBK.\n";
    for (const BuildOptionRow& row : BuildOptionTable()) {
        const auto value = values.find(row.key);
        if (value == values.end() && !row.example) continue;
        text << "\n# " << row.help << "\n";
        if (value != values.end())
            text << row.key << " = " << TomlValue(row, value->second) << "\n";
        else
            text << "# " << row.key << " = " << TomlValue(row, row.example) << "\n";
    }
    if (program.empty())
        text << "\n# No .exe was found in " << relative << ": set run to the program to start (" << name
             << "\\...).\n";
    const std::string bytes = text.str();
    WriteFileAtomically(output, ByteSpan(bytes), false);
    out << "wrote " << PathToUtf8(output) << ": name \"" << name << "\", folder \"" << relative << "\""
        << (program.empty() ? std::string(", no program found") : ", run \"" + values["run"] + "\"") << filled
        << "\n";
    return 0;
}

}  // namespace zipsetup::pack
