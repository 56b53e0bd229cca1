// A path as the log and the boxes show it.
#pragma once

#include "common/bytes.h"
#include "platform/codepage.h"

namespace zipsetup {

// Each character its conversion could not keep (kUnrepresentableCharacter,
// a control character) shown as "□".
inline Text ShownPath(const Text& path) {
    Text shown;
    for (const char c : path) shown += c == kUnrepresentableCharacter ? Text("\xA1\xF5") : Text(1, c);
    return shown;
}

}  // namespace zipsetup
