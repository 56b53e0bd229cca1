// The access list of a folder only its maker and the machine's
// administrators may touch: where an elevated program puts a copy of itself
// to start, so nobody with lesser rights can put a file beside it first.
#pragma once

#include "common/bytes.h"

namespace zipsetup::platform {

// A protected access list (nothing inherited from the parent) in the
// security descriptor language: full control for SYSTEM, the
// Administrators and `userSid` (the running user's SID, "S-1-5-..."),
// passed on to what is made inside. Empty when `userSid` is not a SID.
Text PrivateFolderSecurity(const Text& userSid);

}  // namespace zipsetup::platform
