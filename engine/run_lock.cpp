#include "engine/run_lock.h"

#include "common/text.h"
#include "package/md5.h"

namespace zipsetup {

Text RunLockName(const Text& softwareName, bool userScope) {
    return Text(userScope ? "Local\\" : "Global\\") + "zipsetup-" + Md5Text(ByteSpan(WindowsPathKey(softwareName)));
}

}  // namespace zipsetup
