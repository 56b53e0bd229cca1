// Runs the installer's own start-up on the simulated platform inside a test:
// a fresh machine with its drive C: in a temporary folder, a package in the
// executable's image, the user's actions queued in advance. Collects every
// event the platform shows and the exit code.
#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "package/setup_package.h"
#include "platform/host/host_events.h"
#include "platform/host/host_window.h"

namespace zipsetup::testing {

// A package of every field of package/package_fields.def, each member
// named as in PackageFields (a Text, Bytes, or a bool for a flag; a
// choice's word as a Text, empty for the default); empty
// and false ones are left out of the optional fields. An empty archive is
// a one-member ZIP archive: the folder `softwareName` with one file.
template <FieldKind> struct TestFieldValue;
template <> struct TestFieldValue<FieldKind::Text> { using type = Text; };
template <> struct TestFieldValue<FieldKind::Bytes> { using type = Bytes; };
template <> struct TestFieldValue<FieldKind::Flag> { using type = bool; };
template <> struct TestFieldValue<FieldKind::Choice> { using type = Text; };
struct TestPackage {
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, ...) TestFieldValue<FieldKind::kind>::type member{};
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
    bool solid = false;  // the archive in the solid form: the ZIP archive in an XZ stream
    TestPackage() { softwareName = "Foo"; }
};
Bytes MakeTestZip(const Text& folderName);
// A UTF-8 text in GBK, as the installer holds it (a test failure when GBK
// cannot hold it).
Text Gbk(const std::string& utf8);
Bytes MakePackage(const TestPackage& contents);

class InstallerRun {
public:
    InstallerRun();  // fresh machine; drive C: in a new temporary folder
    ~InstallerRun();

    void SetPackage(Bytes package);
    void Queue(host::UserActionKind kind, ControlId control = ControlId::Window, const Text& text = Text());
    // Runs InstallerMain to its end (either way out); returns the exit code.
    int Run();
    // Runs the uninstaller program (UninstallerMain) to its end: the module
    // is the uninstaller, its record in 卸载.dat beside it.
    int RunUninstaller();

    const std::vector<host::HostEvent>& Events() const { return events_; }
    // Names of the events in order, e.g. "messagebox", "shown", "exit".
    std::vector<std::string> EventNames() const;
    // The first event of that name, or null.
    const host::HostEvent* Find(const std::string& name) const;
    // The host path of a Windows path.
    std::string HostPath(const Text& windowsPath) const;
    const std::string& Root() const { return root_; }

private:
    std::string root_;
    std::vector<host::HostEvent> events_;
};

}  // namespace zipsetup::testing
