#include "package/uninstall_settings.h"

#include <cstring>

#include "common/gbk_texts.h"
#include "common/text.h"

namespace zipsetup {

namespace {
ByteSpan Marker(const char* text) { return ByteSpan(text, std::strlen(text)); }
Text Part(const Text& content, const char* start, const char* end) {
    return BytesToText(FindBetween(ByteSpan(content), Marker(start), Marker(end)));
}
}  // namespace

UninstallSettings ReadUninstallSettings(const Text& fieldContent) {
    UninstallSettings settings;
    settings.enabled = !fieldContent.empty();
    settings.displayVersion = Part(fieldContent, texts::kMarkerDisplayVersionStart, texts::kMarkerDisplayVersionEnd);
    settings.publisher = Part(fieldContent, texts::kMarkerPublisherStart, texts::kMarkerPublisherEnd);
    return settings;
}

Text UninstallFieldContent(const UninstallSettings& settings) {
    return texts::kMarkerDisplayVersionStart + settings.displayVersion + texts::kMarkerDisplayVersionEnd +
           texts::kMarkerPublisherStart + settings.publisher + texts::kMarkerPublisherEnd;
}

}  // namespace zipsetup
