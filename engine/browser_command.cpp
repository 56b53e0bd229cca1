/*
 * Turns a registered open command into one for a single URL by text work alone; nothing is started
 * here.
 */
#include "engine/browser_command.h"

#include "common/text.h"

namespace zipsetup {

// FindText counts from 1: in b.exe "%1" it gives 7, and the six characters before the quote stay.
Text BrowserCommandLine(const Text& registeredCommand, const Text& url) {
    Text command = registeredCommand;
    std::int64_t cut = FindText(command, "\"%1\"");
    if (cut < 1) cut = FindText(command, "%1");
    if (cut >= 1) command = Left(command, cut - 1);

    Text quotedUrl = "\"";
    for (char c : url) {
        if (c == '"') {
            quotedUrl += "%22";
        } else {
            quotedUrl += c;
        }
    }
    quotedUrl += '"';
    return command + " " + quotedUrl;
}

}  // namespace zipsetup
