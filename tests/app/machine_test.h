// One simulated machine on which installers and uninstallers run one after
// another, as users and deployment tools meet them: the machine (files,
// registry) carries over from one run to the next. Each run is the
// installer's or the uninstaller's whole start-up.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer_main.h"
#include "common/gbk_texts.h"
#include "engine/default_install_directory.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"
#include "package/pe_sections.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "platform/private_folder.h"
#include "tests/support/installer_run.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/exe/package_uninstaller.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/zip/zip_writer.h"

namespace zipsetup {

using testing::Gbk;
using testing::InstallerRun;

inline constexpr platform::RegistryKey kMachine = 0x80000002u;
inline const Text kEntryKey = Text(texts::kUninstallKeyPrefix) + "Foo";

enum class Form { Deflate, Solid };

// The uninstaller program the packer would seal in (the installer writes it
// as it is).
inline const Bytes kUninstallerImage = "MZ the uninstaller program, signed by its publisher";

// A package of the software "Foo" with the uninstall setting: the folder
// Foo and the given files in it (name relative to Foo, content).
// `damaged`: the solid stream's first block header altered before the
// package is sealed, so the digest holds and the decoder refuses it.
// `alter` changes the members before they are packed. `name` (UTF-8): another
// software's name in place of Foo. `extraFields`: further fields as given.
inline Bytes FooPackage(const std::vector<std::pair<std::string, std::string>>& files, Form form = Form::Deflate,
                        bool damaged = false, bool userScope = false,
                        const std::function<void(std::vector<pack::ZipMember>&)>& alter = {},
                        const std::string& name = "Foo",
                        const std::vector<std::pair<PackageField, Bytes>>& extraFields = {}) {
    std::vector<pack::ZipMember> members;
    auto add = [&](const std::string& memberName, const std::string& data) {
        pack::ZipMember member;
        member.name = Gbk(memberName);
        member.isDirectory = memberName.back() == '/';
        member.dosDateTime = 0x5a8c6000;
        member.externalAttributes = member.isDirectory ? 0x10 : 0x20;
        member.data = data;
        member.uncompressedSize = data.size();
        member.crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        members.push_back(member);
    };
    add(name + "/", "");
    for (const auto& [file, data] : files) add(name + "/" + file, data);
    if (alter) alter(members);
    PackageContents contents;
    auto set = [&](PackageField field, const Bytes& value) { contents.fields[static_cast<int>(field)] = value; };
    Bytes archive = form == Form::Solid ? pack::MakeSolidArchive(members) : pack::WriteZip(members);
    if (damaged) archive[14] ^= 0x55;
    set(PackageField::Archive, archive);
    set(PackageField::SoftwareName, Gbk(name));
    set(PackageField::ShortcutSpec, Gbk(name) + "\\app.exe");
    set(PackageField::ErrorPageUrl, "http://err.example/");
    set(PackageField::Uninstall, UninstallFieldContent(UninstallSettings{true, "1.0.0", "ACME"}));
    set(PackageField::Uninstaller, pack::CompressUninstaller(ByteSpan(kUninstallerImage)));
    if (userScope) set(PackageField::Scope, kUserScope);
    for (const auto& [field, value] : extraFields) set(field, value);
    return AssembleSetupPackage(contents, BuiltInIntegritySalt());
}

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One machine, one run after another.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The installer's own file, from which it makes the uninstaller.
        ::zipsetup::testing::SyntheticPe pe;
        pe.sections = 2;
        installerFile_ = std::make_shared<Bytes>();
        std::string error;
        ASSERT_TRUE(AddSection(pe.Make(), kPackageSectionName, ByteSpan(Bytes("package")), installerFile_.get(),
                               &error))
            << error;
        MakeFolder("C:\\Apps");
        // As on every Windows: the keys the entries go under.
        for (const platform::RegistryKey root : {kMachine, platform::RegistryKey{0x80000001u}})
            host::AddRegistryKey(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    }

    void MakeFolder(const Text& path) { std::filesystem::create_directories(run_.HostPath(path)); }
    void WriteFile(const Text& path, const std::string& content) {
        std::ofstream(run_.HostPath(path), std::ios::binary) << content;
    }
    bool Exists(const Text& path) { return std::filesystem::exists(run_.HostPath(path)); }
    std::string Read(const Text& path) { return ReadHostFile(run_.HostPath(path)); }

    // Runs the program at `module` with `package` in its image; returns the
    // exit code. Events of this run only are in Events().
    int RunProgram(const Text& module, Bytes package, const std::string& arguments, bool elevated,
                   std::vector<int> answers = {}, const std::vector<host::UserAction>& actions = {},
                   bool uninstaller = false) {
        ResetInstallerForNextRun();
        host::ResetWindowModel();
        for (const host::UserAction& action : actions) host::QueueUserAction(action);
        host::SetOwnExecutable(installerFile_, ByteSpan(*installerFile_));
        host::SetModuleFileName(module);
        host::SetCommandLineArguments(Utf8ToGbkMarked(arguments));  // as Windows hands it over
        host::SetElevated(elevated);
        host::SetMessageBoxAnswers(std::move(answers));
        run_.SetPackage(std::move(package));
        firstEvent_ = run_.Events().size();
        return uninstaller ? run_.RunUninstaller() : run_.Run();
    }

    int Install(const Bytes& package, const std::string& arguments, bool elevated = true,
                const std::vector<host::UserAction>& actions = {}) {
        return RunProgram("C:\\Users\\User\\Downloads\\setup.exe", package, arguments, elevated, {}, actions);
    }

    // The uninstaller program at `path`, with the record beside it.
    int Uninstall(const Text& path, const std::string& arguments, bool elevated = true,
                  std::vector<int> answers = {}) {
        EXPECT_EQ(Read(path), kUninstallerImage) << "the uninstaller as the package carries it";
        return RunProgram(path, Bytes(), arguments, elevated, std::move(answers), {}, true);
    }

    std::vector<host::HostEvent> Events(const std::string& name) const {
        std::vector<host::HostEvent> found;
        for (std::size_t i = firstEvent_; i < run_.Events().size(); ++i)
            if (run_.Events()[i].event == name) found.push_back(run_.Events()[i]);
        return found;
    }

    std::string EntryValue(const char* name, platform::RegistryKey root = kMachine) const {
        const auto value = host::RegistryValue(root, kEntryKey, name);
        return value ? value->substr(0, value->find('\0')) : std::string("<absent>");
    }

    InstallerRun run_;
    std::shared_ptr<Bytes> installerFile_;
    std::size_t firstEvent_ = 0;
};

}  // namespace zipsetup
