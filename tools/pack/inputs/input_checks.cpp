#include "tools/pack/inputs/input_checks.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/byte_reader.h"
#include "common/text.h"
#include "common/utf8.h"
#include "package/icon_resources.h"
#include "platform/codepage.h"
#include "tools/pack/support/notices.h"
#include "tools/pack/support/pack_error.h"
#include "ui/picture/icon_choice.h"
#include "ui/picture/icon_decoder.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/picture_kind.h"

namespace zipsetup::pack {

const char kAcceptedIconFormats[] = "ICO or CUR (icon or cursor) files, with BMP or PNG images inside";
const char kAcceptedCoverFormats[] = "BMP, PNG, JPEG, GIF, PCX, ICO and CUR";

namespace {

const char* KindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::kBitmap: return "a BMP picture";
        case PictureKind::kJpeg: return "a JPEG picture";
        case PictureKind::kPng: return "a PNG picture";
        case PictureKind::kGif: return "a GIF picture";
        case PictureKind::kIcon: return "an icon file";
        case PictureKind::kPcx: return "a PCX picture";
        case PictureKind::kNone: break;
    }
    return "no picture the installer knows";
}

}  // namespace

void CheckIcon(const Bytes& icon, const std::string& source) {
    if (icon.empty()) return;
    const PictureKind kind = RecognisePictureKind(ByteSpan(icon));
    if (kind != PictureKind::kIcon)
        throw InputError(source + ": " + KindName(kind) + ", not an icon; the installer's window icon must be " +
                         kAcceptedIconFormats);
    const IconChoice choice = ChooseIconImages(ByteSpan(icon));
    RgbaImage image;
    if (!choice.valid || !DecodeIconImage(choice.large.bytes, &image) || !DecodeIconImage(choice.small.bytes, &image))
        throw InputError(source + ": an icon file the installer cannot decode (a damaged file, or an image in a "
                                  "format it does not know); it takes " +
                         std::string(kAcceptedIconFormats));
    // An icon file (not a cursor) also becomes the installer executable's
    // own icon, one resource per image.
    constexpr std::uint16_t kIconFileType = 1;
    std::vector<Resource> resources;
    std::string why;
    if (ReadU16(ByteSpan(icon), 2) == kIconFileType &&
        !IconFileResources(ByteSpan(icon), u"DEFAULT_ICON", 0, &resources, &why))
        throw InputError(source + ": an icon file the installer's executable cannot take as its icon: " + why);
}

void CheckCover(const Bytes& cover, const std::string& source) {
    if (cover.empty()) return;
    const PictureKind kind = RecognisePictureKind(ByteSpan(cover));
    RgbaImage image;
    if (kind == PictureKind::kNone)
        throw InputError(source + ": not a picture the installer can show; it shows " +
                         std::string(kAcceptedCoverFormats) + " files");
    if (!DecodePicture(ByteSpan(cover), &image))
        throw InputError(source + ": " + KindName(kind) + " the installer cannot decode (damaged, or a variant it "
                                                          "does not read); it shows " +
                         std::string(kAcceptedCoverFormats) + " files");
    if (image.width > kCoverAreaWidth)
        Warning(source + ": the picture is " + std::to_string(image.width) + " px wide; the window shows the cover in "
                "an area of " + std::to_string(kCoverAreaWidth) + " x " + std::to_string(kCoverAreaHeight) +
                " px from its top-left corner, so only its left " + std::to_string(kCoverAreaWidth) +
                " px are seen (make it " + std::to_string(kCoverAreaWidth) + " x " +
                std::to_string(kCoverAreaHeight) + " px)");
}

std::string FolderNameProblem(const std::string& name) {
    if (name.empty()) return "it is empty";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "it holds a control character";
        if (std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return std::string("it holds \"") + static_cast<char>(c) +
                   "\", which Windows does not allow in a folder name (none of \\ / : * ? \" < > | may appear)";
    }
    if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a blank, which Windows drops";
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const std::set<std::string> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                   "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (kDevices.count(stem)) return "\"" + stem + "\" is a reserved device name on Windows";
    return std::string();
}


void CheckSoftwareName(const std::string& name) {
    const std::string problem = FolderNameProblem(name);
    if (!problem.empty())
        throw InputError("--name \"" + (IsValidUtf8(name) ? name : std::string("?")) +
                         "\": the software's name is also the name of its folder on Windows, and " + problem);
}

std::string NormaliseProcessList(const std::string& list, std::vector<std::string>* warnings) {
    std::string normalised;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(',', start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t first = name.find_first_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        if (!name.empty()) {
            const std::string shown = "--end-processes \"" + name + "\": ";
            std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
            for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name.find_first_of("\\/") != std::string::npos)
                warnings->push_back(shown + "the installer compares the running programs' file names, without "
                                            "their folders: give \"" + name.substr(name.find_last_of("\\/") + 1) +
                                            "\"");
            else if (tail != ".exe")
                warnings->push_back(shown + "the installer compares the running programs' file names, "
                                            "extension included: give \"" + name + ".exe\"");
            normalised += (normalised.empty() ? "" : ",") + name;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return normalised;
}

}  // namespace zipsetup::pack
