/*
 * Builds setup packages from marker strings and checks how they are split, searched, judged and
 * reported. Field puts content between a field's markers, Wrap surrounds the install data with its
 * own markers and appends a digest, and Evaluate runs the result through EvaluateSetupPackage with
 * the built-in salt. The searches that find everything in one pass are compared with the single
 * searches, which serve as the reference. Spans in the results point into the package bytes, so a
 * package must outlive what was read from it.
 */
#include "package/setup_package.h"

#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "package/integrity_digest.h"

namespace zipsetup {
namespace {

using namespace texts;

// The table is indexed by the enum value, so its rows must be in enum order. Nothing is escaped:
// content may itself hold markers, which several tests use to plant misleading ones.
Bytes Field(PackageField field, const Bytes& content) {
    const auto& m = PackageFieldTable()[static_cast<int>(field)];
    return m.startMarker.ToBytes() + content + m.endMarker.ToBytes();
}

// A whole package around `installData`, with a correct digest unless
// `storedDigest` is given.
Bytes Wrap(const Bytes& installData, const Text* storedDigest = nullptr) {
    // No salt is passed here, while Evaluate names the built-in one. The accepted packages
    // therefore also show that both ways lead to the same digest.
    const Text digest = storedDigest ? *storedDigest : ComputeIntegrityDigest(installData);
    return Bytes(kMarkerInstallDataStart) + installData + kMarkerInstallDataEnd + kMarkerDigestStart + digest +
           kMarkerDigestEnd;
}

// Keep the package in a variable when the byte fields of the result are read, because they borrow
// from it.
PackageEvaluation Evaluate(const Bytes& package) { return EvaluateSetupPackage(package, BuiltInIntegritySalt()); }

TEST(SetupPackageTest, AssembledPackageReadsBackEveryField) {
    PackageContents contents;
    // The number in each value is the field's index, so two fields that were swapped on writing or
    // reading show up as the wrong number.
    for (int i = 0; i < kPackageFieldCount; ++i) contents.fields[i] = "v" + std::to_string(i);
    // An icon contains zero bytes, so this field gets some to show that byte fields are not cut
    // there. The explicit length is needed because the literal starts with a zero.
    contents.fields[static_cast<int>(PackageField::Icon)] = Bytes("\0\0\1\0", 4);
    const Bytes package = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    const auto result = Evaluate(package);
    ASSERT_EQ(result.verdict, PackageVerdict::Accepted);
    const PackageFields& f = result.fields;
    EXPECT_EQ(f.archive.ToBytes(), "v0");
    EXPECT_EQ(f.licenseTitle, "v1");
    EXPECT_EQ(f.licenseText, "v2");
    EXPECT_EQ(f.setupTitle, "v3");
    EXPECT_EQ(f.setupText, "v4");
    EXPECT_EQ(f.iconBytes.ToBytes(), Bytes("\0\0\1\0", 4));
    EXPECT_EQ(f.coverBytes.ToBytes(), "v6");
    EXPECT_EQ(f.runAfterInstall, "v7");
    EXPECT_EQ(f.processesToEnd, "v8");
    EXPECT_EQ(f.shortcutSpec, "v9");
    EXPECT_EQ(f.softwareName, "v10");
    EXPECT_EQ(f.errorPageUrl, "v11");
    EXPECT_EQ(f.uninstall, "v12");
    EXPECT_EQ(f.coverUrl, "v13");
    EXPECT_EQ(result.parts.storedDigest, result.computedDigest);
}

// A flag's and a choice's words by their place, exact bytes only.
TEST(SetupPackageTest, FlagAndChoiceWordsByTheirPlace) {
    const PackageFieldMarkers& scope = PackageFieldTable()[static_cast<int>(PackageField::Scope)];
    // A copy of the Scope row, because the shared table must stay as it is. With the kind and
    // words replaced, it tests a choice with more than one word in onWord.
    PackageFieldMarkers choice = scope;
    choice.kind = FieldKind::Choice;
    choice.offWord = "x86";
    choice.onWord = "x64|arm64";
    const PackageFieldMarkers& text = PackageFieldTable()[static_cast<int>(PackageField::SoftwareName)];
    // An empty word or the off word gives 0. The words in onWord are separated by | and counted
    // from 1, so x64 gives 1 and arm64 gives 2. Other case, a prefix such as arm, a trailing blank
    // or the whole unsplit list gives -1, as does a row that is neither a flag nor a choice.
    const struct {
        const PackageFieldMarkers* row;
        const char* word;
        int index;
    } cases[] = {
        {&scope, "", 0},       {&scope, "machine", 0}, {&scope, "user", 1},      {&scope, "User", -1},
        {&choice, "", 0},      {&choice, "x86", 0},    {&choice, "x64", 1},      {&choice, "arm64", 2},
        {&choice, "x6", -1},   {&choice, "arm", -1},   {&choice, "x64|arm64", -1}, {&choice, "arm64 ", -1},
        {&text, "anything", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldWordIndex(*c.row, c.word), c.index) << c.word;
}

TEST(SetupPackageTest, FieldExtractionRules) {
    const Bytes archive = Field(PackageField::Archive, "PK");
    struct Case {
        const char* what;
        Bytes installData;
        PackageField field;
        Bytes expected;
    };
    // A default replaces a field that is absent or empty, whereas a single blank or line break
    // counts as a value. Fields are found by a plain search from the front of the install data, so
    // a marker inside the archive wins over the real field behind it. Text ends at its first zero
    // byte, ab for the four bytes ab\0c, while the cover keeps its zero.
    const Case cases[] = {
        {"empty markers give the default", archive + Field(PackageField::LicenseTitle, ""),
         PackageField::LicenseTitle, kDefaultLicenseTitle},
        {"absent field gives the default", archive, PackageField::SetupText, kDefaultSetupText},
        {"absent field without default is empty", archive, PackageField::SoftwareName, ""},
        {"blanks keep their value", archive + Field(PackageField::SetupTitle, " "), PackageField::SetupTitle, " "},
        {"a lone line break keeps its value", archive + Field(PackageField::LicenseText, "\r\n"),
         PackageField::LicenseText, "\r\n"},
        {"text is cut at a zero byte", archive + Field(PackageField::SoftwareName, Bytes("ab\0c", 4)),
         PackageField::SoftwareName, "ab"},
        {"a byte field keeps zero bytes", archive + Field(PackageField::Cover, Bytes("a\0b", 3)),
         PackageField::Cover, Bytes("a\0b", 3)},
        {"content is cut at its own end marker",
         archive + Field(PackageField::SoftwareName, Bytes("x") + kMarkerSoftwareNameEnd + "y"),
         PackageField::SoftwareName, "x"},
        {"a start marker inside the archive is taken first",
         Field(PackageField::Archive, Bytes("PK") + kMarkerSoftwareNameStart + "in" + kMarkerSoftwareNameEnd) +
             Field(PackageField::SoftwareName, "out"),
         PackageField::SoftwareName, "in"},
        {"the first of two occurrences wins",
         archive + Field(PackageField::ErrorPageUrl, "1") + Field(PackageField::ErrorPageUrl, "2"),
         PackageField::ErrorPageUrl, "1"},
        {"a missing end marker empties the field", archive + kMarkerRunAfterInstallStart + "run.exe",
         PackageField::RunAfterInstall, ""},
        {"full-width brackets do not match",
         archive + "\xa3\xbc\xc8\xed\xbc\xfe\xc3\xfb\xb3\xc6\xa3\xbe" "x", PackageField::SoftwareName, ""},
    };
    for (const auto& c : cases) {
        // The byte fields borrow from c.installData, which lives in the cases array and so
        // outlasts them.
        const PackageFields fields = ReadPackageFields(c.installData);
        // The explicit return type brings the text fields and the spans to one type for the
        // comparison.
        const Bytes actual = [&]() -> Bytes {
            switch (c.field) {
                case PackageField::LicenseTitle: return fields.licenseTitle;
                case PackageField::LicenseText: return fields.licenseText;
                case PackageField::SetupTitle: return fields.setupTitle;
                case PackageField::SetupText: return fields.setupText;
                case PackageField::Cover: return fields.coverBytes.ToBytes();
                case PackageField::RunAfterInstall: return fields.runAfterInstall;
                case PackageField::SoftwareName: return fields.softwareName;
                case PackageField::ErrorPageUrl: return fields.errorPageUrl;
                // Equal to none of the expected values, so a new case for a field missing from
                // this switch fails instead of passing unnoticed.
                default: return "?";
            }
        }();
        EXPECT_EQ(actual, c.expected) << c.what;
    }
}

// FindPackageField looks up one field at a time and serves as the reference for FindPackageFields,
// which returns the spans of the whole table at once.
TEST(SetupPackageTest, OnePassFindsEachFieldWhereFindPackageFieldDoes) {
    const Bytes archive = Field(PackageField::Archive, "PK");
    // The inputs hold what a single pass can easily get wrong: an end marker ahead of its start
    // marker, a start marker without an end, a repeated field, and markers of one field inside
    // another. In the last one the archive contains the Uninstall end marker, which must not close
    // the Uninstall field that starts later.
    const Bytes installDatas[] = {
        Bytes(),
        archive,
        Field(PackageField::Archive, Bytes("PK") + kMarkerSoftwareNameStart + "in" + kMarkerSoftwareNameEnd) +
            Field(PackageField::SoftwareName, "out") + Field(PackageField::Cover, "c"),
        archive + Field(PackageField::ErrorPageUrl, "1") + Field(PackageField::ErrorPageUrl, "2"),
        archive + kMarkerRunAfterInstallStart + "run.exe" + Field(PackageField::Icon, "i"),
        Bytes(kMarkerLicenseTextEnd) + Field(PackageField::LicenseText, "t") + kMarkerSetupTitleStart,
        Field(PackageField::Archive, Bytes("PK") + kMarkerIconEnd + kMarkerArchiveStart) + kMarkerIconStart + "i" +
            kMarkerIconEnd + kMarkerArchiveEnd,
        Field(PackageField::Archive, Bytes("PK") + kMarkerUninstallEnd) + Field(PackageField::Uninstall, "u"),
    };
    for (const Bytes& installData : installDatas) {
        const auto spans = FindPackageFields(installData);
        for (const auto& markers : PackageFieldTable()) {
            const ByteSpan expected = FindPackageField(installData, markers.field);
            const ByteSpan actual = spans[static_cast<int>(markers.field)];
            // Comparing addresses is stricter than comparing content: two occurrences with equal
            // bytes would still differ. It works because both searches run over the same
            // installData object.
            EXPECT_EQ(actual.data, expected.data) << static_cast<int>(markers.field) << " in " << installData;
            EXPECT_EQ(actual.size, expected.size) << static_cast<int>(markers.field) << " in " << installData;
        }
    }
}

TEST(SetupPackageTest, SplitTakesTheFirstMarkersAsFindBetweenDoes) {
    const Bytes in(kMarkerInstallDataStart), inEnd(kMarkerInstallDataEnd);
    const Bytes dg(kMarkerDigestStart), dgEnd(kMarkerDigestEnd);
    // In the third package, end markers come first and both kinds of data are followed by further
    // markers; the first start and the first end after it give a and d1. In the fourth, the two
    // marker pairs overlap, so the install data contain the digest's end marker, and neither pair
    // may disturb the search for the other.
    const Bytes packages[] = {
        Wrap(Field(PackageField::Archive, "PK")),
        inEnd + Wrap("x"),
        dgEnd + inEnd + in + "a" + inEnd + "b" + inEnd + dg + "d1" + dgEnd + dg + "d2" + dgEnd,
        dg + "d" + in + "a" + dgEnd + inEnd,
        in + "no end" + dg + "d",
        Bytes("no markers"),
        in + inEnd + dg + dgEnd,
    };
    for (const Bytes& package : packages) {
        const PackageParts parts = SplitSetupPackage(package);
        const ByteSpan installData = FindBetween(package, InstallDataStartMarker(), InstallDataEndMarker());
        EXPECT_EQ(parts.installData.data, installData.data) << package;
        EXPECT_EQ(parts.installData.size, installData.size) << package;
        // The stored digest is text of its own and not a span, so it is compared by value, while
        // the install data are compared by address and size.
        EXPECT_EQ(parts.storedDigest, BytesToText(FindBetween(package, DigestStartMarker(), DigestEndMarker())))
            << package;
    }
}

// FindPackageLayout must give the same result as splitting the package first and then searching
// for fields inside the install data alone. The two-step way is the reference.
TEST(SetupPackageTest, OnePassOverThePackageFindsWhatSplitAndFieldSearchFind) {
    const Bytes in(kMarkerInstallDataStart), inEnd(kMarkerInstallDataEnd);
    const Bytes dg(kMarkerDigestStart), dgEnd(kMarkerDigestEnd);
    const Bytes archive = Field(PackageField::Archive, "PK");
    const Bytes name = Field(PackageField::SoftwareName, "n");
    const Bytes packages[] = {
        Wrap(archive + name),
        Bytes("no markers"),
        Bytes(),
        in + "no end" + archive + dg + "d",
        // Field markers before the install data: looked for again inside it.
        name + Field(PackageField::Cover, "early") + Wrap(archive + Field(PackageField::Cover, "c")),
        Field(PackageField::LicenseTitle, "only before") + Wrap(archive),
        // An end marker straddling the install data's end, and fields after it.
        in + archive + kMarkerSoftwareNameStart + "x" + Bytes(kMarkerSoftwareNameEnd).substr(0, 3) + inEnd +
            Bytes(kMarkerSoftwareNameEnd).substr(3) + name + dg + "d" + dgEnd,
        Wrap(archive) + name + Field(PackageField::Icon, "late"),
        // The install data's end before its start, and the end marker first.
        inEnd + name + Wrap(archive + Field(PackageField::ErrorPageUrl, "u")),
        dgEnd + inEnd + in + kMarkerRunAfterInstallStart + "r" + inEnd + kMarkerRunAfterInstallEnd + dg + "d" + dgEnd,
    };
    for (const Bytes& package : packages) {
        const PackageParts parts = SplitSetupPackage(package);
        // The search is confined to the install data, so a field before or behind them does not
        // count, and a marker cut in two by their end is not a marker.
        const auto fields = FindPackageFields(parts.installData);
        const PackageLayout layout = FindPackageLayout(package);
        EXPECT_EQ(layout.parts.installData.data, parts.installData.data) << package;
        EXPECT_EQ(layout.parts.installData.size, parts.installData.size) << package;
        EXPECT_EQ(layout.parts.storedDigest, parts.storedDigest) << package;
        for (int i = 0; i < kPackageFieldCount; ++i) {
            // Both spans point into the same package, so equal addresses mean the same position
            // and not just the same bytes.
            EXPECT_EQ(layout.fields[i].data, fields[i].data) << i << " in " << package;
            EXPECT_EQ(layout.fields[i].size, fields[i].size) << i << " in " << package;
        }
    }
}

TEST(SetupPackageTest, FieldOrderDoesNotMatter) {
    const Bytes a = Field(PackageField::Archive, "PK") + Field(PackageField::SoftwareName, "Foo") +
                    Field(PackageField::LicenseTitle, "T");
    const Bytes b = Field(PackageField::LicenseTitle, "T") + Field(PackageField::SoftwareName, "Foo") +
                    Field(PackageField::Archive, "PK");
    // The fields borrow from the packages, which must outlive them.
    const Bytes packageA = Wrap(a), packageB = Wrap(b);
    // The fields are taken out of temporary results. That is fine for the spans, since they refer
    // to packageA and packageB and not to the result objects.
    const auto fa = Evaluate(packageA).fields, fb = Evaluate(packageB).fields;
    // Compared by content, because the archive lies at a different address in each package.
    EXPECT_EQ(fa.archive.ToBytes(), fb.archive.ToBytes());
    EXPECT_EQ(fa.softwareName, fb.softwareName);
    EXPECT_EQ(fa.licenseTitle, fb.licenseTitle);
}

// The digest covers the install data and nothing behind them, so the package is still accepted.
// The late name is ignored, and as this field has no default, it stays empty.
TEST(SetupPackageTest, AFieldAfterTheInstallDataIsNotSeen) {
    const Bytes package = Wrap(Field(PackageField::Archive, "PK")) + Field(PackageField::SoftwareName, "late");
    const auto result = Evaluate(package);
    ASSERT_EQ(result.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(result.fields.softwareName, "");
}

TEST(SetupPackageTest, Verdicts) {
    const Bytes good = Field(PackageField::Archive, "PK\3\4data") + Field(PackageField::SoftwareName, "Foo");
    Bytes changedPackage = Wrap(good);
    // Made after Wrap has computed the digest, so the stored digest still belongs to the unchanged
    // data.
    changedPackage[changedPackage.find("data")] = 'D';
    // The same digest in capitals, to show that the comparison is exact and does not ignore case.
    const Text upper = [&] {
        Text d = ComputeIntegrityDigest(good);
        for (auto& ch : d) ch = static_cast<char>(toupper(ch));
        return d;
    }();
    // The stored digest is compared as it stands between its markers; a blank is not trimmed.
    const Text trailingBlank = ComputeIntegrityDigest(good) + " ";
    // A digest that is correct for zero bytes of install data. It gets an empty package past the
    // digest check, so that the missing archive is what is reported.
    const Text emptyDataDigest = ComputeIntegrityDigest(ByteSpan());
    const Bytes noArchive = Field(PackageField::SoftwareName, "Foo");
    const Text noArchiveDigest = ComputeIntegrityDigest(noArchive);

    struct Case {
        const char* what;
        Bytes package;
        PackageVerdict expected;
    };
    // The digest is judged before the archive. In the last case both are wrong, as upper belongs
    // to other data and the archive is absent, and the mismatch is what is reported. An archive
    // field with nothing between its markers counts as missing.
    const Case cases[] = {
        {"sound package", Wrap(good), PackageVerdict::Accepted},
        {"one changed byte", changedPackage, PackageVerdict::DigestMismatch},
        {"uppercase digest", Wrap(good, &upper), PackageVerdict::DigestMismatch},
        {"blank before the end marker", Wrap(good, &trailingBlank), PackageVerdict::DigestMismatch},
        {"no digest field", Bytes(kMarkerInstallDataStart) + good + kMarkerInstallDataEnd,
         PackageVerdict::DigestMismatch},
        {"empty package", Bytes(), PackageVerdict::DigestMismatch},
        {"digest of empty install data still lacks the archive", Wrap(Bytes(), &emptyDataDigest),
         PackageVerdict::ArchiveMissing},
        {"archive field missing", Wrap(noArchive), PackageVerdict::ArchiveMissing},
        {"archive field empty", Wrap(Field(PackageField::Archive, "")), PackageVerdict::ArchiveMissing},
        {"both faults show only the digest", Wrap(noArchive, &upper), PackageVerdict::DigestMismatch},
    };
    for (const auto& c : cases) EXPECT_EQ(Evaluate(c.package).verdict, c.expected) << c.what;
}

TEST(SetupPackageTest, AChangedByteIsReportedWithTheDigestOfTheChangedData) {
    const Bytes good = Field(PackageField::Archive, "PK\3\4data");
    Bytes package = Wrap(good);
    package[package.find("data")] = 'D';
    const auto result = Evaluate(package);
    ASSERT_EQ(result.verdict, PackageVerdict::DigestMismatch);
    // Repeats the change on the bare install data, so that the expected digest covers exactly the
    // bytes that were found in the package.
    Bytes changedData = good;
    changedData[changedData.find("data")] = 'D';
    // The result keeps both digests apart: the computed one describes the bytes as they are now,
    // the stored one the bytes as they were packed.
    EXPECT_EQ(result.computedDigest, ComputeIntegrityDigest(changedData));
    EXPECT_EQ(result.parts.storedDigest, ComputeIntegrityDigest(good));
}

TEST(SetupPackageTest, RefusalMessagesAreExact) {
    // A made-up digest, enough here because the message copies it without checking. Both calls
    // pass it, but the one for a missing archive leaves its line empty, so the sentence stands on
    // the third line either way. The expected texts are GBK bytes written as escapes, which keeps
    // them independent of this source's encoding.
    const Text digest(54, 'a');
    // setup.exe, CR LF, the digest, CR LF, "安装程序不完整！无法安装，请重新下载！"
    EXPECT_EQ(BrokenPackageMessage(PackageVerdict::DigestMismatch, "setup.exe", digest),
              "setup.exe\r\n" + digest +
                  "\r\n\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xb2\xbb\xcd\xea\xd5\xfb\xa3\xa1\xce\xde\xb7\xa8\xb0\xb2"
                  "\xd7\xb0\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1");
    // setup.exe, CR LF CR LF, "安装程序已经损坏！无法安装，请重新下载！"
    EXPECT_EQ(BrokenPackageMessage(PackageVerdict::ArchiveMissing, "setup.exe", digest),
              "setup.exe\r\n\r\n\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xd2\xd1\xbe\xad\xcb\xf0\xbb\xb5\xa3\xa1\xce\xde"
              "\xb7\xa8\xb0\xb2\xd7\xb0\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1");
}

}  // namespace
}  // namespace zipsetup
