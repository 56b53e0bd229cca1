#include "tools/pack/exe/sign_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/exe/signed_image.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zipsetup::pack {

namespace fs = std::filesystem;

namespace {

// A path as one word of the shell's command line, whatever it holds.
std::string Quoted(const fs::path& path) {
    const std::string text = PathToUtf8(path);
#ifdef _WIN32
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

int RunShellHere(const std::string& command) {
#ifdef _WIN32
    // cmd.exe reads the line whole: quotes around it keep its own quotes.
    return _wsystem(PathFromUtf8("\"" + command + "\"").wstring().c_str());
#else
    const int status = std::system(command.c_str());
    return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

// The sign tool's own output goes to stderr, so that stdout holds only the
// packer's summary line.
int RunShell(const std::string& command) {
    std::fflush(stdout);
#ifdef _WIN32
    const int savedStdout = _dup(1);
    if (savedStdout != -1) _dup2(2, 1);
    const int code = RunShellHere(command);
    std::fflush(stdout);
    if (savedStdout != -1) {
        _dup2(savedStdout, 1);
        _close(savedStdout);
    }
#else
    const int savedStdout = dup(1);
    if (savedStdout != -1) dup2(2, 1);
    const int code = RunShellHere(command);
    std::fflush(stdout);
    if (savedStdout != -1) {
        dup2(savedStdout, 1);
        close(savedStdout);
    }
#endif
    return code;
}

}  // namespace

void CheckSignCommand(const std::string& t) {
    const bool inPlace = t.find("{file}") != std::string::npos;
    const bool copy = t.find("{in}") != std::string::npos && t.find("{out}") != std::string::npos;
    if (inPlace == copy)
        throw InputError("--sign-command \"" + t + "\": name the file as {file} (signed in place) or as {in} and "
                         "{out} (a signed copy), not both");
}

Bytes SignBytes(const std::string& commandTemplate, ByteSpan bytes, const fs::path& near, const std::string& what) {
    CheckSignCommand(commandTemplate);
#ifdef _WIN32
    const std::string stem = ".zipsetup-sign-" + std::to_string(_getpid());
#else
    const std::string stem = ".zipsetup-sign-" + std::to_string(getpid());
#endif
    const fs::path folder = near.has_parent_path() ? near.parent_path() : fs::path(".");
    const fs::path in = folder / (stem + "-in.exe");
    const fs::path out = folder / (stem + "-out.exe");
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove(a, ignored);
            fs::remove(b, ignored);
        }
    } cleanup{in, out};
    WriteFileAtomically(in, bytes, true);
    std::string command = commandTemplate;
    const bool inPlace = command.find("{file}") != std::string::npos;
    ReplaceAll(&command, "{file}", Quoted(in));
    ReplaceAll(&command, "{in}", Quoted(in));
    ReplaceAll(&command, "{out}", Quoted(out));
    const int code = RunShell(command);
    if (code != 0)
        throw InputError("--sign-command failed on " + what + " (exit code " + std::to_string(code) + "): " + command);
    const fs::path signedFile = inPlace ? in : out;
    std::error_code ec;
    if (!fs::is_regular_file(signedFile, ec))
        throw InputError("--sign-command wrote no signed file for " + what + ": " + command);
    Bytes result = ReadWholeFile(signedFile, "the signed " + what);
    // A signing tool appends a certificate table and changes nothing else:
    // anything more (a file cut short, another program) is not what was
    // packed, and a command that signed nothing would ship unsigned.
    if (!SameImageApartFromSignature(ByteSpan(result), bytes))
        throw InputError("--sign-command changed " + what + " beyond adding a signature (" +
                         std::to_string(result.size()) + " bytes back for " + std::to_string(bytes.size) +
                         " given): " + command);
    if (!HasAppendedCertificateTable(ByteSpan(result)))
        throw InputError("--sign-command left " + what + " without a signature (no certificate table at its end): " +
                         command);
    return result;
}

}  // namespace zipsetup::pack
