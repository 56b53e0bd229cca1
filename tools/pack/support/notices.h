// What the tool tells on stderr without failing: guesses it made and
// warnings about inputs that may be mistakes.
#pragma once

#include <string>

namespace zipsetup::pack {

// "zipsetup-pack: <text>" and "zipsetup-pack: warning: <text>", one line each.
void Notice(const std::string& text);
void Warning(const std::string& text);

}  // namespace zipsetup::pack
