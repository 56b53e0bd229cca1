#include "tools/pack/support/notices.h"

#include <iostream>

namespace zipsetup::pack {

void Notice(const std::string& text) { std::cerr << "zipsetup-pack: " << text << "\n"; }
void Warning(const std::string& text) { std::cerr << "zipsetup-pack: warning: " << text << "\n"; }

}  // namespace zipsetup::pack
