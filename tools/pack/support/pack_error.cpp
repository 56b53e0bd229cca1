#include "tools/pack/support/pack_error.h"

#include "package/pe_layout.h"

namespace zipsetup::pack {

void ThrowPeEditError(const std::string& context, const std::string& error) {
    if (error.rfind(kLayoutFaultPrefix, 0) == 0) throw InternalError(error);
    throw InputError(context + error);
}

}  // namespace zipsetup::pack
