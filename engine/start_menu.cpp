#include "engine/start_menu.h"

#include "common/gbk_characters.h"
#include "common/text.h"
#include "package/uninstall_settings.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::size_t kMaxAppUserModelIdCharacters = 128;

Text WithBackslash(Text folder) {
    if (!folder.empty() && LastByte(folder) != '\\') folder += '\\';
    return folder;
}

Text MenuFolder(bool allUsers) {
    Text folder;
    return platform::ProgramsMenuDirectory(allUsers, &folder) ? WithBackslash(folder) : Text();
}

bool AllUsersMenu(bool userScope) { return !userScope || platform::RunsAsLocalSystem(); }

// Drops spaces and control bytes, a whole character at a time.
Text IdPart(const Text& text) {
    Text part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (IsGbkLeadByte(byte) && i + 1 < text.size()) {
            part += text.substr(i++, 2);
        } else if (byte > 0x20 && byte != 0x7F) {
            part += text[i];
        }
    }
    return part;
}

// The first `count` characters.
Text FirstCharacters(const Text& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < count; ++characters)
        end += IsGbkLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    return text.substr(0, end);
}

std::size_t CharacterCount(const Text& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    return count;
}

}  // namespace

Text ProgramsMenuFolder(bool userScope) { return MenuFolder(AllUsersMenu(userScope)); }

Text ProgramsMenuFallback(bool userScope) {
    if (!AllUsersMenu(userScope) || platform::RunsAsLocalSystem()) return Text();
    return MenuFolder(false);
}

Text AppUserModelIdOf(const PackageFields& package) {
    // A package the packer made holds a valid one; any other is not passed on.
    if (IsAppUserModelId(package.appId)) return package.appId;
    const Text publisher = IdPart(ReadUninstallSettings(package.uninstall).publisher);
    const Text name = IdPart(package.softwareName);
    const Text id = publisher.empty() ? name : publisher + "." + name;
    return FirstCharacters(id, kMaxAppUserModelIdCharacters);
}

bool IsAppUserModelId(const Text& id) {
    return !id.empty() && IdPart(id) == id && CharacterCount(id) <= kMaxAppUserModelIdCharacters;
}

}  // namespace zipsetup
