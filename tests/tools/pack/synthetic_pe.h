// A small PE executable made in memory for the tests: headers, a few
// sections of 0x200 bytes each, and optional extras (a certificate table,
// a COFF symbol table, trailing bytes). Never run; it only has to be a
// well-formed image.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace zipsetup::testing {

struct SyntheticPe {
    bool pe32Plus = false;
    int sections = 1;
    std::uint32_t sizeOfHeaders = 0x200;
    bool signedImage = false;   // a certificate table after the sections
    bool symbolTable = false;   // a COFF symbol table and string table after the sections
    std::string trailing;       // bytes after everything else

    static constexpr std::uint32_t kPeOffset = 0x40;
    static constexpr std::uint32_t kFileAlignment = 0x200;
    static constexpr std::uint32_t kSectionAlignment = 0x1000;

    std::uint32_t OptionalHeaderOffset() const { return kPeOffset + 24; }
    std::uint32_t OptionalHeaderSize() const { return pe32Plus ? 240 : 224; }
    std::uint32_t SectionTableOffset() const { return OptionalHeaderOffset() + OptionalHeaderSize(); }

    std::string Make() const {
        const std::uint32_t rawEnd = sizeOfHeaders + kFileAlignment * static_cast<std::uint32_t>(sections);
        std::string pe(rawEnd, '\0');
        auto put16 = [&](std::size_t at, std::uint32_t v) {
            pe[at] = static_cast<char>(v & 0xFF);
            pe[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        pe[0] = 'M';
        pe[1] = 'Z';
        put32(0x3C, kPeOffset);
        std::memcpy(&pe[kPeOffset], "PE\0\0", 4);
        const std::size_t fh = kPeOffset + 4;
        put16(fh, pe32Plus ? 0x8664 : 0x14C);
        put16(fh + 2, static_cast<std::uint32_t>(sections));
        put16(fh + 16, OptionalHeaderSize());
        put16(fh + 18, pe32Plus ? 0x0022 : 0x0102);
        const std::size_t o = OptionalHeaderOffset();
        put16(o, pe32Plus ? 0x20B : 0x10B);
        put32(o + 4, kFileAlignment);                                  // SizeOfCode
        put32(o + 8, kFileAlignment * static_cast<std::uint32_t>(sections - 1));  // SizeOfInitializedData
        put32(o + 16, kSectionAlignment);                              // AddressOfEntryPoint
        put32(o + 20, kSectionAlignment);                              // BaseOfCode
        if (pe32Plus) {
            put32(o + 24, 0x40000000);  // ImageBase 0x140000000
            put32(o + 28, 0x1);
        } else {
            put32(o + 28, 0x400000);
        }
        put32(o + 32, kSectionAlignment);
        put32(o + 36, kFileAlignment);
        put16(o + 40, 6);  // operating system and subsystem versions
        put16(o + 48, 6);
        put32(o + 56, kSectionAlignment * static_cast<std::uint32_t>(sections + 1));  // SizeOfImage
        put32(o + 60, sizeOfHeaders);
        put16(o + 68, 2);  // GUI subsystem
        const std::size_t count = pe32Plus ? o + 108 : o + 92;
        put32(count, 16);
        for (int i = 0; i < sections; ++i) {
            const std::size_t s = SectionTableOffset() + 40 * static_cast<std::size_t>(i);
            const std::string name = i == 0 ? ".text" : ".data" + std::to_string(i);
            std::memcpy(&pe[s], name.data(), name.size());
            put32(s + 8, 0x10);
            put32(s + 12, kSectionAlignment * static_cast<std::uint32_t>(i + 1));
            put32(s + 16, kFileAlignment);
            put32(s + 20, sizeOfHeaders + kFileAlignment * static_cast<std::uint32_t>(i));
            put32(s + 36, i == 0 ? 0x60000020 : 0xC0000040);
            pe[sizeOfHeaders + kFileAlignment * i] = static_cast<char>(i == 0 ? 0xC3 : 0x11 * i);  // ret
        }
        if (symbolTable) {
            put32(fh + 8, static_cast<std::uint32_t>(pe.size()));  // PointerToSymbolTable
            put32(fh + 12, 1);                                     // NumberOfSymbols
            std::string symbol(18, '\0');
            std::memcpy(&symbol[0], "_start", 6);
            pe += symbol;
            pe += std::string("\x0A\x00\x00\x00long_", 9) + std::string(1, '\0');  // string table, 10 bytes
        }
        if (signedImage) {
            const std::size_t security = (pe32Plus ? o + 112 : o + 96) + 4 * 8;
            put32(security, static_cast<std::uint32_t>(pe.size()));
            put32(security + 4, 8);
            pe += std::string("\x08\x00\x00\x00\x00\x02\x02\x00", 8);
        }
        pe += trailing;
        return pe;
    }
};

}  // namespace zipsetup::testing
