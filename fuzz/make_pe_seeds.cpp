// Seed executables for fuzz_pe_resources: small PE32 and PE32+ images
// without resources, with a tree of numbered and named entries at every
// level, and with that tree and trailing bytes, written by the packer's own
// resource writer.
//   make_pe_seeds OUT_DIR
// writes OUT_DIR/fuzz_pe_resources/*.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/seed_file.h"
#include "package/pe_resources.h"
#include "tests/tools/pack/synthetic_pe.h"

using zipsetup::Bytes;
using zipsetup::fuzz::WriteSeedFile;
using zipsetup::Resource;
using zipsetup::ResourceId;

namespace {

Resource Make(ResourceId type, ResourceId name, std::uint16_t language, const Bytes& data) {
    Resource r;
    r.type = type;
    r.name = name;
    r.language = language;
    r.codePage = 1200;
    r.data = data;
    return r;
}

}  // namespace

// Exits with 2 for a wrong call and with 1 when ReplaceResources or a file write fails; files
// written before that stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pe_seeds OUT_DIR\n");
        return 2;
    }
    // The mkdir results are not looked at, since the folders may be there from an earlier run. If
    // one could not be made, the first WriteSeedFile fails to open its file and ends the program.
    const std::string dir = std::string(argv[1]) + "/fuzz_pe_resources";
    ::mkdir(argv[1], 0755);
    ::mkdir(dir.c_str(), 0755);
    // Type 16, name 1 comes twice, in languages 2052 and 1033, so one name has two language
    // entries below it. CUSTOM carries no data at all, and the list is not in order of type.
    const std::vector<Resource> tree = {
        Make(ResourceId::Number(24), ResourceId::Number(1), 1033, Bytes(40, 'm')),
        Make(ResourceId::Number(3), ResourceId::Number(1), 2052, Bytes(9, '\x01')),
        Make(ResourceId::Number(14), ResourceId::Named(u"DEFAULT_ICON"), 2052, Bytes(20, 'g')),
        Make(ResourceId::Named(u"CUSTOM"), ResourceId::Number(5), 0, Bytes()),
        Make(ResourceId::Number(16), ResourceId::Number(1), 2052, Bytes(3, 'v')),
        Make(ResourceId::Number(16), ResourceId::Number(1), 1033, Bytes(2, 'w')),
    };
    // Each pass writes three files, so a full run leaves six, from pe32-bare to
    // pe32plus-resources-trailing.
    for (bool pe32Plus : {false, true}) {
        zipsetup::testing::SyntheticPe layout;
        layout.pe32Plus = pe32Plus;
        layout.sections = 2;
        layout.sizeOfHeaders = 0x400;
        const std::string kind = pe32Plus ? "pe32plus" : "pe32";
        const Bytes bare = layout.Make();
        WriteSeedFile(dir + "/" + kind + "-bare", bare);
        Bytes withTree;
        std::string error;
        if (!zipsetup::ReplaceResources(bare, tree, &withTree, &error)) {
            std::fprintf(stderr, "make_pe_seeds: %s\n", error.c_str());
            return 1;
        }
        WriteSeedFile(dir + "/" + kind + "-resources", withTree);
        // The 64 extra bytes follow the finished image, so they are added after the resource
        // writer has run.
        WriteSeedFile(dir + "/" + kind + "-resources-trailing", withTree + std::string(64, 't'));
    }
    return 0;
}
