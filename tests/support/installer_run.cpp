/*
 * Builds setup packages in memory and runs the installer or uninstaller entry point on the
 * simulated platform. A TestPackage becomes field contents, then package bytes, which a test hands
 * to the run object along with queued user actions. Constructing that object resets the platform,
 * so both must be set after it and before the run. While it lives, a sink gathers the platform's
 * events into its list, and a run ends by a plain return or by a thrown ProcessExit.
 */
#include "tests/support/installer_run.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include "app/installer_main.h"
#include "app/uninstaller_main.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/engine/zip_builder.h"
#include "tools/pack/zip/zip_memory_io.h"

namespace zipsetup::testing {

Bytes MakeTestZip(const Text& folderName) {
    // Made in memory: test programs run side by side, and a shared
    // temporary file would be written and removed under another's feet.
    pack::MemoryZipFile file;
    zlib_filefunc64_def functions = pack::MemoryFileFunctions(&file);
    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    zip_fileinfo info{};
    info.dosDate = 0x5a8c6000;  // 2025-04-12 12:00
    info.external_fa = 0x10;
    const std::string folder = folderName + "/";
    // The trailing slash makes this a folder entry; it is stored with no data.
    zipOpenNewFileInZip64(zip, folder.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipCloseFileInZip(zip);
    info.external_fa = 0x20;
    const std::string name = folderName + "/readme.txt";
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    const char content[] = "installed by a test\r\n";
    zipWriteInFileInZip(zip, content, sizeof content - 1);
    zipCloseFileInZip(zip);
    // Closing writes the central directory, so file.data is a complete archive only after this.
    zipClose(zip, nullptr);
    return file.data;
}


namespace {
// The member's type picks the overload: a text or bytes go in as they are, a flag as its row's
// word, or as nothing when off.
Bytes Content(const Text& value, const PackageFieldMarkers&) { return value; }
Bytes Content(bool on, const PackageFieldMarkers& row) { return on ? Bytes(row.onWord) : Bytes(); }
}  // namespace

Bytes MakePackage(const TestPackage& c) {
    PackageContents contents;
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, ...) \
    contents.fields[static_cast<int>(PackageField::id)] =          \
        Content(c.member, PackageFieldTable()[static_cast<int>(PackageField::id)]);
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
    Bytes& archive = contents.fields[static_cast<int>(PackageField::Archive)];
    // Without a name the folder would be just "/", hence "app". An archive the test gave is packed
    // as it is, whatever solid says.
    if (archive.empty()) {
        const Bytes zip = MakeTestZip(c.softwareName.empty() ? Text("app") : c.softwareName);
        archive = c.solid ? XzStream(zip) : zip;
    }
    return AssembleSetupPackage(contents, BuiltInIntegritySalt());
}

InstallerRun::InstallerRun() {
    char pattern[] = "/tmp/zipsetup-run-XXXXXX";
    root_ = mkdtemp(pattern);
    host::ResetHostPlatform();
    host::SetRootFolder(root_);
    host::CreateUserFolders();
    host::ResetWindowModel();
    ResetInstallerForNextRun();
    // Set last, so events of the reset are not collected. It holds this, so the object must stay
    // where it is.
    host::SetEventSink([this](const host::HostEvent& e) { events_.push_back(e); });
}

InstallerRun::~InstallerRun() {
    // The sink points into this object and has to go before events_ does.
    host::SetEventSink(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

Text Gbk(const std::string& utf8) {
    Text gbk;
    EXPECT_TRUE(Utf8ToGbk(utf8, &gbk)) << utf8;
    return gbk;
}

void InstallerRun::SetPackage(Bytes package) { host::SetEmbeddedPackage(std::move(package)); }

void InstallerRun::Queue(host::UserActionKind kind, ControlId control, const Text& text) {
    host::QueueUserAction(host::UserAction{kind, control, text});
}

int InstallerRun::Run() {
    try {
        const int code = InstallerMain();
        FinishOrderlyEnd(code);
        // Only the plain return emits "exit" here; the catch below adds no event.
        host::EmitEvent(host::HostEvent{"exit", {}, {{"code", code}}});
        return code;
    } catch (const host::ProcessExit& exit) {
        return exit.exitCode;
    }
}

int InstallerRun::RunUninstaller() {
    try {
        UninstallerMain();
    } catch (const host::ProcessExit& exit) {
        return exit.exitCode;
    }
}

std::vector<std::string> InstallerRun::EventNames() const {
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.event);
    return names;
}

// The pointer is into events_ and may dangle once another event arrives.
const host::HostEvent* InstallerRun::Find(const std::string& name) const {
    for (const auto& e : events_)
        if (e.event == name) return &e;
    return nullptr;
}

std::string InstallerRun::HostPath(const Text& windowsPath) const {
    return host::HostPathOf(windowsPath).value_or(std::string());
}

}  // namespace zipsetup::testing
