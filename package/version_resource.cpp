#include "package/version_resource.h"

#include <cstdio>

#include "common/byte_writer.h"
#include "common/utf8.h"

namespace zipsetup {
namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructVersion = 0x00010000;
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::uint32_t kOsNtWindows32 = 0x00040004;  // VOS_NT_WINDOWS32
constexpr std::uint32_t kFileTypeApplication = 1;    // VFT_APP
constexpr std::uint16_t kBinaryValue = 0;
constexpr std::uint16_t kTextValue = 1;

void AlignTo4(Bytes* d) { d->resize((d->size() + 3) / 4 * 4, '\0'); }

// A text ending in a zero, as every key and text value is.
Bytes TerminatedUtf16(const std::u16string& s) {
    return Utf16ToBytes(s, ByteOrder::kLittleEndian) + std::string(2, '\0');
}

// One block of the version tree: wLength, wValueLength, wType, the key,
// the value and the children, each part starting on a 4-byte boundary.
// wLength counts the block without the padding after its last byte.
// wValueLength counts characters (with the terminating zero) for texts and
// bytes otherwise.
Bytes Block(const std::u16string& key, const Bytes& value, std::uint16_t valueType, std::uint16_t valueLength,
            const std::vector<Bytes>& children) {
    Bytes d;
    Append16(&d, 0);  // wLength, set below
    Append16(&d, valueLength);
    Append16(&d, valueType);
    d += TerminatedUtf16(key);
    if (!value.empty()) {
        AlignTo4(&d);
        d += value;
    }
    for (const Bytes& child : children) {
        AlignTo4(&d);
        d += child;
    }
    Put16(&d, 0, static_cast<std::uint32_t>(d.size()));
    return d;
}

Bytes FixedPart(const VersionResource& v) {
    Bytes d;
    Append32(&d, kFixedSignature);
    Append32(&d, kFixedStructVersion);
    auto pair = [&](const std::array<std::uint16_t, 4>& p) {
        Append32(&d, (static_cast<std::uint32_t>(p[0]) << 16) | p[1]);
        Append32(&d, (static_cast<std::uint32_t>(p[2]) << 16) | p[3]);
    };
    pair(v.fileVersion);
    pair(v.productVersion);
    Append32(&d, kFileFlagsMask);
    Append32(&d, 0);  // flags: a release build
    Append32(&d, kOsNtWindows32);
    Append32(&d, kFileTypeApplication);
    Append32(&d, 0);  // subtype
    Append32(&d, 0);  // file date, high and low: none, so the bytes
    Append32(&d, 0);  // stay the same from build to build
    return d;
}

std::u16string Ascii(const char* s) {
    std::u16string u;
    while (*s) u += static_cast<char16_t>(*s++);
    return u;
}

}  // namespace

bool ParseVersionNumber(const std::string& text, std::array<std::uint16_t, 4>* parts) {
    std::array<std::uint16_t, 4> result{};
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        if (count == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
            if (value > 0xFFFF || digits >= 5) return false;
        }
        result[count++] = static_cast<std::uint16_t>(value);
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    if (count < 3) return false;
    *parts = result;
    return true;
}

Bytes BuildVersionResource(const VersionResource& version) {
    std::vector<Bytes> strings;
    for (const auto& [key, value] : version.strings) {
        std::u16string text;
        if (value.empty() || !Utf8ToUtf16(value, &text)) continue;
        strings.push_back(Block(Ascii(key.c_str()), TerminatedUtf16(text), kTextValue,
                                static_cast<std::uint16_t>(text.size() + 1), {}));
    }
    char tableKey[9];
    std::snprintf(tableKey, sizeof tableKey, "%04x%04x", kVersionLanguage, kVersionCodePage);
    const Bytes table = Block(Ascii(tableKey), Bytes(), kTextValue, 0, strings);
    const Bytes stringInfo = Block(u"StringFileInfo", Bytes(), kTextValue, 0, {table});

    Bytes translation;
    Append16(&translation, kVersionLanguage);
    Append16(&translation, kVersionCodePage);
    const Bytes var = Block(u"Translation", translation, kBinaryValue, 4, {});
    const Bytes varInfo = Block(u"VarFileInfo", Bytes(), kTextValue, 0, {var});

    const Bytes fixed = FixedPart(version);
    return Block(u"VS_VERSION_INFO", fixed, kBinaryValue, static_cast<std::uint16_t>(fixed.size()),
                 {stringInfo, varInfo});
}

}  // namespace zipsetup
