#include "tools/pack/exe/payload_signing.h"

#include "package/pe_sections.h"
#include "platform/codepage.h"
#include "tools/pack/exe/sign_command.h"
#include "tools/pack/exe/signature_report.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/zip/zip_compress.h"

namespace zipsetup::pack {

std::size_t SignPayloadMembers(std::vector<ZipMember>* members, const std::string& signCommand,
                               const std::filesystem::path& near, int level, const std::string& origin) {
    std::size_t signedCount = 0;
    for (ZipMember& member : *members) {
        if (member.isDirectory) continue;
        // A deflated member (from --zip, or packed member by member) is
        // looked at as it will be installed; unsigned ones stay as they are.
        std::vector<ZipMember> inflated;
        if (member.method != 0) {
            inflated.push_back(member);
            StoreMembers(&inflated, origin);
        }
        const ByteSpan data(inflated.empty() ? member.data : inflated[0].data);
        if (!IsPeImage(data, nullptr) || FindCertificateTable(data).present) continue;
        Bytes signedBytes = SignBytes(signCommand, data, near, GbkToUtf8(member.name) + " of " + origin);
        CompressMemberData(std::move(signedBytes), &member, level);
        ++signedCount;
    }
    return signedCount;
}

}  // namespace zipsetup::pack
