// The setup package container: tagged fields found by plain byte search.
//
//   <安装数据> install data </安装数据> <完整性校验> digest </完整性校验>
//
// The install data holds twelve fields, each a start marker, its content and
// an end marker, and after them optional ones written only when the
// publisher sets them: the uninstall field (package/uninstall_settings.h),
// the cover's web page, the scope and the uninstaller program. A package
// without them is the same bytes as before they existed, and an installer
// that does not know one passes over it. Everything here reads borrowed bytes and copies
// nothing of the archive.
#pragma once

#include <array>

#include "common/bytes.h"

namespace zipsetup {

enum class PackageField : int {
    Archive = 0,     // <安装程序文件>
    LicenseTitle,    // <许可协议标题>
    LicenseText,     // <许可协议内容>
    SetupTitle,      // <安装协议标题>
    SetupText,       // <安装协议内容>
    Icon,            // <软件图标>
    Cover,           // <软件封面>
    RunAfterInstall, // <安装后运行>
    ProcessesToEnd,  // <安装前结束进程>
    ShortcutSpec,    // <创建桌面快捷方式>
    SoftwareName,    // <软件名称>
    ErrorPageUrl,    // <安装出错打开指定网页>
    Uninstall,       // <卸载信息>: optional, written only when turned on
    CoverUrl,        // <封面网页>: optional, the page a click on the cover opens
    Scope,           // <安装范围>: optional, "user" for an installation of the user's own
    Uninstaller,     // <卸载程序>: optional, with Uninstall: the uninstaller program, an XZ stream
};
constexpr int kPackageFieldCount = 16;
// The scope field's content for a user's own installation: no elevation,
// the user's Programs folder, the entry under HKEY_CURRENT_USER. Absent:
// machine-wide, as before the field existed.
inline constexpr char kUserScope[] = "user";

struct PackageFieldMarkers {
    PackageField field;
    ByteSpan startMarker;
    ByteSpan endMarker;
    bool isText;    // turned into text with BytesToText, else kept as bytes
    bool optional;  // its markers are written only around content that is not empty
};
// The fields in package order.
const std::array<PackageFieldMarkers, kPackageFieldCount>& PackageFieldTable();

ByteSpan InstallDataStartMarker();
ByteSpan InstallDataEndMarker();
ByteSpan DigestStartMarker();
ByteSpan DigestEndMarker();

// The outer parts, each taken at the first occurrence of its markers in the
// whole package.
struct PackageParts {
    ByteSpan installData;
    Text storedDigest;
};
PackageParts SplitSetupPackage(ByteSpan package);

// A field's raw content inside the install data (first occurrence).
ByteSpan FindPackageField(ByteSpan installData, PackageField field);

// All raw contents, indexed by PackageField, each as FindPackageField
// gives it, with the start and end markers found in one pass over the
// install data.
std::array<ByteSpan, kPackageFieldCount> FindPackageFields(ByteSpan installData);

// The outer parts and every raw field content, the same as
// SplitSetupPackage and FindPackageFields of its install data give, with
// every marker found in one pass over the package.
struct PackageLayout {
    PackageParts parts;
    std::array<ByteSpan, kPackageFieldCount> fields;
};
PackageLayout FindPackageLayout(ByteSpan package);

// Every field as the installer takes it, defaults applied to the four
// title and text fields.
struct PackageFields {
    ByteSpan archive;
    Text licenseTitle;
    Text licenseText;
    Text setupTitle;
    Text setupText;
    ByteSpan iconBytes;
    ByteSpan coverBytes;
    Text runAfterInstall;
    Text processesToEnd;
    Text shortcutSpec;
    Text softwareName;
    Text errorPageUrl;
    Text uninstall;  // the uninstall field's content; empty when absent (ReadUninstallSettings)
    Text coverUrl;   // opened by a click on the cover; empty: the click does nothing
    bool userScope = false;  // the scope field says "user"
    ByteSpan uninstaller;    // the uninstaller program as an XZ stream; empty when absent
    bool startMenu = false;  // an entry in the Start menu's Programs folder
    Text appId;              // the entry's AppUserModelID; empty: publisher and name
    Text arch;               // the machine the software needs: "x86" (empty), "x64" or "arm64"
};
PackageFields ReadPackageFields(ByteSpan installData);

// What the installer decides about a package.
enum class PackageVerdict { Accepted, DigestMismatch, ArchiveMissing };
struct PackageEvaluation {
    PackageVerdict verdict = PackageVerdict::DigestMismatch;
    PackageParts parts;
    Text computedDigest;
    PackageFields fields;  // filled when accepted
};
PackageEvaluation EvaluateSetupPackage(ByteSpan package, ByteSpan salt);

// The refusal box's text for a verdict other than Accepted.
Text BrokenPackageMessage(PackageVerdict verdict, const Text& executableFileName,
                          const Text& computedDigest);

// Assembles a package from field contents (in package order, none checked
// here; an optional field only when its content is not empty) and the salt.
struct PackageContents {
    std::array<Bytes, kPackageFieldCount> fields;
};
Bytes AssembleSetupPackage(const PackageContents& contents, ByteSpan salt);

}  // namespace zipsetup
