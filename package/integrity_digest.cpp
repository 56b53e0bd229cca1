/*
 * Chains three MD5 sums, the later two over the salt and earlier digits, and joins pieces of them
 * into the digest text.
 */
#include "package/integrity_digest.h"

#include "build_settings.h"
#include "package/md5.h"

namespace zipsetup {

ByteSpan BuiltInIntegritySalt() { return ByteSpan(kIntegritySalt, sizeof kIntegritySalt); }

Text ComputeIntegrityDigest(ByteSpan installData) {
    return ComputeIntegrityDigestWithSalt(installData, BuiltInIntegritySalt());
}

Text ComputeIntegrityDigestWithSalt(ByteSpan installData, ByteSpan salt) {
    const std::string m1 = Md5Text(installData);
    std::string digest = m1.substr(26);  // last 6 digits of M1
    std::string chain = salt.ToBytes() + m1 + digest;  // 117 bytes
    const std::string m2 = Md5Text(chain);
    digest += m2.substr(22);  // last 10 digits of M2
    chain += m2 + m2;  // 181 bytes
    const std::string m3 = Md5Text(chain);
    // 6 + 10 + 32 + 6 = 54 digits, the last six repeating the end of M3.
    return digest + m3 + m3.substr(26);
}

}  // namespace zipsetup
