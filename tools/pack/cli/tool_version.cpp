#include "tools/pack/cli/publish_commands.h"

namespace zipsetup::pack {

const char* ToolVersion() { return ZIPSETUP_VERSION; }

}  // namespace zipsetup::pack
