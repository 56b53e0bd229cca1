// Opening a web page: after a failed installation and on a click on the cover.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// Opens `url` with the shell; when that fails, with the registered web
// browser. Nothing for an empty address; reports nothing.
void OpenWebPage(const Text& url);

}  // namespace zipsetup
