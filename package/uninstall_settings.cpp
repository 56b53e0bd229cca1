/*
 * Builds the content of the uninstall field from two marked parts, display version and then
 * publisher, and takes it apart again with the same pairs of markers.
 */
#include "package/uninstall_settings.h"

#include "common/gbk_texts.h"
#include "common/text.h"

namespace zipsetup {
namespace {

// A part of the field, found as the installer finds the fields themselves.
Text Part(const Text& content, const char* start, const char* end) {
    return BytesToText(FindBetween(ByteSpan(content), MarkerBytes(start), MarkerBytes(end)));
}

}  // namespace

UninstallSettings ReadUninstallSettings(const Text& fieldContent) {
    UninstallSettings settings;
    if (fieldContent.empty()) return settings;
    // The field being there is what turns the setting on, whatever its parts hold.
    settings.enabled = true;
    settings.displayVersion =
        Part(fieldContent, texts::kMarkerDisplayVersionStart, texts::kMarkerDisplayVersionEnd);
    settings.publisher = Part(fieldContent, texts::kMarkerPublisherStart, texts::kMarkerPublisherEnd);
    return settings;
}

// The enabled flag is not consulted: even with both texts empty the result holds four markers and
// reads back as enabled.
Text UninstallFieldContent(const UninstallSettings& settings) {
    return Text(texts::kMarkerDisplayVersionStart) + settings.displayVersion + texts::kMarkerDisplayVersionEnd +
           texts::kMarkerPublisherStart + settings.publisher + texts::kMarkerPublisherEnd;
}

}  // namespace zipsetup
