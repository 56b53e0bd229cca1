// The command line that opens a web page with the registered web browser.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// The browser's registered open command cut just before its first "%1"
// enclosed in double quotes (at the opening quote) or else its first "%1"
// (whole when there is none), then a space and the URL in double quotes, so
// that a URL with spaces or command-line syntax reaches the browser as one
// argument. A double quote inside the URL is written as %22.
Text BrowserCommandLine(const Text& registeredCommand, const Text& url);

}  // namespace zipsetup
