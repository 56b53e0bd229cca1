// The optional cover URL field: written after the uninstall field only when
// set, read like the other fields, and covered by the digest.
#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"

namespace zipsetup {
namespace {

using namespace texts;

// The other fields keep their defaults, so the uninstall and cover URL fields start out unset.
PackageContents WithArchive() {
    PackageContents contents;
    contents.fields[static_cast<int>(PackageField::Archive)] = "PK";
    contents.fields[static_cast<int>(PackageField::SoftwareName)] = "Foo";
    return contents;
}

TEST(CoverUrlFieldTest, WrittenOnlyWhenSetAndLastOfTheOptionalFields) {
    PackageContents contents = WithArchive();
    const Bytes without = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    EXPECT_EQ(without.find(kMarkerCoverUrlStart), Bytes::npos);
    EXPECT_EQ(EvaluateSetupPackage(without, BuiltInIntegritySalt()).fields.coverUrl, "");

    contents.fields[static_cast<int>(PackageField::Uninstall)] = "u";
    contents.fields[static_cast<int>(PackageField::CoverUrl)] = "https://publisher.example/";
    const Bytes with = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    // find gives npos, the largest value, for a missing marker, so an absent uninstall field fails
    // here. An absent cover URL would pass this line and is caught by the comparison after
    // reading.
    EXPECT_LT(with.find(kMarkerUninstallEnd), with.find(kMarkerCoverUrlStart));
    const PackageEvaluation read = EvaluateSetupPackage(with, BuiltInIntegritySalt());
    ASSERT_EQ(read.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(read.fields.coverUrl, "https://publisher.example/");
    EXPECT_EQ(read.fields.uninstall, "u");
    EXPECT_EQ(read.fields.softwareName, "Foo");

    // Overwriting one byte in a copy keeps the size and the markers as they were, so the change
    // has to show in the digest and not as a malformed package.
    Bytes changed = with;
    changed[changed.find("publisher")] = 'P';
    EXPECT_EQ(EvaluateSetupPackage(changed, BuiltInIntegritySalt()).verdict, PackageVerdict::DigestMismatch);
}

}  // namespace
}  // namespace zipsetup
