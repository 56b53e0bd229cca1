/*
 * Hands the address to the shell and, if that fails, builds a browser command from the registry.
 * The fallback takes two lookups in a row, and a failure in either ends the attempt silently.
 */
#include "engine/open_web_page.h"

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/browser_command.h"
#include "engine/registry.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::int32_t kDefaultValueBufferBytes = 260;

// The unnamed value of HKEY_CLASSES_ROOT\<key>; false when the key cannot be
// opened or the value read.
bool ReadClassesRootDefault(const Text& key, Text* value) {
    platform::RegistryKey handle = 0;
    if (platform::RegOpenKeyEx(kHkeyClassesRoot, key, 0, kKeyQueryValue, &handle) !=
        platform::kErrorSuccess) {
        return false;
    }
    char buffer[kDefaultValueBufferBytes] = {};
    std::int32_t size = kDefaultValueBufferBytes;
    const long status = platform::RegQueryDefaultValue(handle, buffer, &size);
    platform::RegCloseKey(handle);
    if (status != platform::kErrorSuccess) return false;
    // The size is forced into 0 to 260 before it becomes the span's length, which keeps the span
    // within the buffer.
    if (size < 0 || size > kDefaultValueBufferBytes) size = kDefaultValueBufferBytes;
    *value = BytesToText(ByteSpan(buffer, static_cast<std::size_t>(size)));
    return true;
}

}  // namespace

void OpenWebPage(const Text& url) {
    if (url.empty()) return;
    constexpr std::intptr_t kShellExecuteSucceededAbove = 32;
    // ShellExecute signals success with a value above 32, so a result of exactly 32 still goes to
    // the fallback.
    if (platform::ShellExecuteOpen(url) > kShellExecuteSucceededAbove) return;

    Text htmlClass;
    if (!ReadClassesRootDefault(texts::kHtmClassKey, &htmlClass)) return;
    Text command;
    // The class name just read begins this second key path.
    if (!ReadClassesRootDefault(htmlClass + texts::kShellOpenCommand, &command)) return;
    platform::WinExec(BrowserCommandLine(command, url));
}

}  // namespace zipsetup
