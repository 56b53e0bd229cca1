// The installer's texts are kept as GBK escapes; each must be exactly the
// code page 936 form of the UTF-8 text written beside it.
#include "common/gbk_texts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"

namespace zipsetup {
namespace {

TEST(GbkTextsTest, EveryTextIsTheGbkFormOfItsUtf8Text) {
    for (const auto& text : texts::kAllTexts) {
        std::string gbk;
        ASSERT_TRUE(Utf8ToGbk(text.utf8, &gbk)) << text.name;
        EXPECT_EQ(gbk, std::string(text.gbk)) << text.name;
        EXPECT_EQ(std::strlen(text.gbk), text.size) << text.name;
        EXPECT_EQ(GbkToUtf8(text.gbk), text.utf8) << text.name;
    }
}

TEST(GbkTextsTest, MarkerLengthsAreThoseOfTheContainer) {
    EXPECT_EQ(std::strlen(texts::kMarkerInstallDataStart), 10u);
    EXPECT_EQ(std::strlen(texts::kMarkerDigestEnd), 13u);
    EXPECT_EQ(std::strlen(texts::kMarkerErrorPageUrlStart), 22u);
    EXPECT_EQ(std::strlen(texts::kMarkerErrorPageUrlEnd), 23u);
    EXPECT_EQ(std::strlen(texts::kArchiveSuffix), 14u);
}

TEST(CodepageTest, ConversionReportsTheCharacterGbkCannotHold) {
    std::string gbk, bad;
    EXPECT_FALSE(Utf8ToGbk("ok \xF0\x9F\x98\x80 no", &gbk, &bad));
    EXPECT_EQ(bad, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(Utf8ToGbk("\xff", &gbk, &bad));
    EXPECT_EQ(GbkToUtf8("a\xff"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zipsetup
