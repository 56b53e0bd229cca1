// The optional uninstall field: absent, it leaves a package the bytes it
// always was; present, it is read like the other fields, the digest covers
// it, and the twelve read the same around it.
#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"

namespace zipsetup {
namespace {

using namespace texts;

// Each required field holds "v" and its index in the table, so a value read back also tells which
// slot it came from: the archive gives "v0", the software name "v10", the error page address
// "v11". Optional fields stay empty, which counts as absent.
PackageContents TwelveFields() {
    PackageContents contents;
    // The optional fields (the uninstall field and those after it) unset.
    for (int i = 0; i < kPackageFieldCount; ++i)
        if (!PackageFieldTable()[i].optional) contents.fields[i] = "v" + std::to_string(i);
    return contents;
}

// Each row takes the whole path: the field is put in the contents, assembled into a package,
// evaluated, and only then read as settings. A loss at any stage shows up as a wrong text or flag.
TEST(UninstallFieldTest, SettingsReadBackFromAWholePackage) {
    // 显示版本 / 发布者 texts in GBK: "2.0 测试版" and "示例公司".
    const Text gbkVersion = "2.0 \xb2\xe2\xca\xd4\xb0\xe6";
    const Text gbkPublisher = "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe";
    const struct {
        const char* what;
        // Content that is not empty is what turns the setting on, even the single byte "x" with
        // none of the parts; the empty field reads as off.
        Bytes field;  // the uninstall field's content as packed
        bool enabled;
        Text displayVersion, publisher;
    } cases[] = {
        {"absent", "", false, "", ""},
        {"present with empty parts", UninstallFieldContent({true, "", ""}), true, "", ""},
        {"version only", UninstallFieldContent({true, "1.2.3", ""}), true, "1.2.3", ""},
        {"GBK texts", UninstallFieldContent({true, gbkVersion, gbkPublisher}), true, gbkVersion, gbkPublisher},
        {"parts in the other order", Bytes(kMarkerPublisherStart) + "P" + kMarkerPublisherEnd +
                                         kMarkerDisplayVersionStart + "V" + kMarkerDisplayVersionEnd,
         true, "V", "P"},
        {"turned on by content without its parts", "x", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageContents contents = TwelveFields();
        contents.fields[static_cast<int>(PackageField::Uninstall)] = c.field;
        const Bytes package = AssembleSetupPackage(contents, BuiltInIntegritySalt());
        const PackageEvaluation evaluation = EvaluateSetupPackage(package, BuiltInIntegritySalt());
        ASSERT_EQ(evaluation.verdict, PackageVerdict::Accepted);
        EXPECT_EQ(evaluation.fields.uninstall, c.field);
        EXPECT_EQ(package.find(kMarkerUninstallStart) != Bytes::npos, !c.field.empty())
            << "the markers are written only around content";
        const UninstallSettings settings = ReadUninstallSettings(evaluation.fields.uninstall);
        EXPECT_EQ(settings.enabled, c.enabled);
        EXPECT_EQ(settings.displayVersion, c.displayVersion);
        EXPECT_EQ(settings.publisher, c.publisher);
        // The twelve read as they do without the field.
        const PackageFields fields = evaluation.fields;
        // Slots 0, 10 and 11, the first and the last two of the twelve: a shift caused by the
        // optional field would show here.
        EXPECT_EQ(fields.archive.ToBytes(), "v0");
        EXPECT_EQ(fields.softwareName, "v10");
        EXPECT_EQ(fields.errorPageUrl, "v11");
    }
}

TEST(UninstallFieldTest, ItsPartsAreAlwaysWrittenSoAFieldTurnedOnIsNeverEmpty) {
    // Both parts are written with their markers even when their texts are empty, which makes the
    // content non-empty. Without them, settings of {true, "", ""} would pack to the same nothing
    // as an absent field and read back as off.
    EXPECT_EQ(UninstallFieldContent({true, "", ""}),
              Bytes(kMarkerDisplayVersionStart) + kMarkerDisplayVersionEnd + kMarkerPublisherStart +
                  kMarkerPublisherEnd);
    EXPECT_EQ(UninstallFieldContent({true, "1.0", "ACME"}),
              Bytes(kMarkerDisplayVersionStart) + "1.0" + kMarkerDisplayVersionEnd + kMarkerPublisherStart + "ACME" +
                  kMarkerPublisherEnd);
}

TEST(UninstallFieldTest, APackageWithoutItIsTheTwelveFieldsAsBefore) {
    // The package spelled out with the twelve markers, not from the table.
    const char* const markers[][2] = {
        {kMarkerArchiveStart, kMarkerArchiveEnd},
        {kMarkerLicenseTitleStart, kMarkerLicenseTitleEnd},
        {kMarkerLicenseTextStart, kMarkerLicenseTextEnd},
        {kMarkerSetupTitleStart, kMarkerSetupTitleEnd},
        {kMarkerSetupTextStart, kMarkerSetupTextEnd},
        {kMarkerIconStart, kMarkerIconEnd},
        {kMarkerCoverStart, kMarkerCoverEnd},
        {kMarkerRunAfterInstallStart, kMarkerRunAfterInstallEnd},
        {kMarkerProcessesToEndStart, kMarkerProcessesToEndEnd},
        {kMarkerShortcutSpecStart, kMarkerShortcutSpecEnd},
        {kMarkerSoftwareNameStart, kMarkerSoftwareNameEnd},
        {kMarkerErrorPageUrlStart, kMarkerErrorPageUrlEnd},
    };
    // With every field empty the markers of the twelve still have to be there, unlike those of the
    // uninstall field, which go in only around content.
    for (const bool emptyFields : {false, true}) {
        SCOPED_TRACE(emptyFields ? "every field empty" : "every field set");
        PackageContents contents = emptyFields ? PackageContents() : TwelveFields();
        Bytes installData;
        // The order of the markers above is the order of the field indexes, and it is part of the
        // expected bytes. The loop stops at 12, so the optional fields play no part.
        for (int i = 0; i < 12; ++i) installData += Bytes(markers[i][0]) + contents.fields[i] + markers[i][1];
        // The digest is taken over the fields between the install data markers, without those
        // markers, and follows them in a block of its own.
        const Bytes expected = Bytes(kMarkerInstallDataStart) + installData + kMarkerInstallDataEnd +
                               kMarkerDigestStart + ComputeIntegrityDigest(installData) + kMarkerDigestEnd;
        EXPECT_EQ(AssembleSetupPackage(contents, BuiltInIntegritySalt()), expected);
    }
}

TEST(UninstallFieldTest, TheDigestCoversIt) {
    PackageContents contents = TwelveFields();
    const Bytes without = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    contents.fields[static_cast<int>(PackageField::Uninstall)] = UninstallFieldContent({true, "1.0.0", "ACME"});
    const Bytes with = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    const Text digestWithout = SplitSetupPackage(ByteSpan(without)).storedDigest;
    const Text digestWith = SplitSetupPackage(ByteSpan(with)).storedDigest;
    EXPECT_NE(digestWith, digestWithout);

    Bytes changed = with;
    // The change keeps the length and all markers, so the package still splits as before and only
    // the digest can tell.
    changed[changed.find("ACME")] = 'B';  // "BCME": a byte of the field's content
    EXPECT_EQ(EvaluateSetupPackage(changed, BuiltInIntegritySalt()).verdict, PackageVerdict::DigestMismatch);
    // Taking the field out, or putting it after the install data, under the
    // digest of the package with it: refused too.
    const std::size_t start = with.find(kMarkerUninstallStart);
    const std::size_t end = with.find(kMarkerUninstallEnd) + Bytes(kMarkerUninstallEnd).size();
    Bytes removed = with;
    removed.erase(start, end - start);
    EXPECT_EQ(EvaluateSetupPackage(removed, BuiltInIntegritySalt()).verdict, PackageVerdict::DigestMismatch);
    // Here the untouched package keeps its own matching digest and the field merely trails it. The
    // digest covers the install data only, so the verdict is Accepted, and the field is looked for
    // only within that data, so it reads as empty.
    const Bytes outside = without + with.substr(start, end - start);
    const PackageEvaluation late = EvaluateSetupPackage(outside, BuiltInIntegritySalt());
    EXPECT_EQ(late.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(late.fields.uninstall, "") << "a field after the install data is not seen";
}

}  // namespace
}  // namespace zipsetup
