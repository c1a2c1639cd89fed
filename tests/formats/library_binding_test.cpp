// What the loader does for the codec library and the libraries under it as a program
// starts: every call and vtable entry naming a library's own function is bound inside the
// library when it is linked, so the loader looks up no symbol for them. Thousands of
// such look-ups were most of a short job's start.

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <map>
#include <string>

namespace {

struct Bindings {
    int ownFunctions = 0;  // relocations that name a function the library defines
    int symbols = 0;       // relocations that name any symbol
};

// The dynamic section's tables, at their addresses in this process.
Bindings bindingsOf(const dl_phdr_info& info)
{
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    Bindings found;
    if (!dynamic)
        return found;
    // The loader has moved most table addresses by the library's base already; one not
    // yet moved is below it.
    auto at = [&](ElfW(Addr) address) { return address < info.dlpi_addr ? address + info.dlpi_addr : address; };
    const ElfW(Sym)* symbols = nullptr;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
            break;
        case DT_RELA:
            tables[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
            break;
        case DT_RELASZ:
            sizes[0] = d->d_un.d_val;
            break;
        case DT_JMPREL:
            tables[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            sizes[1] = d->d_un.d_val;
            break;
        default:
            break;
        }
    }
    for (int t = 0; t < 2 && symbols; ++t) {
        for (size_t i = 0; tables[t] && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const size_t index = ELF64_R_SYM(tables[t][i].r_info);
            if (index == 0)
                continue;
            ++found.symbols;
            const ElfW(Sym)& symbol = symbols[index];
            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC)
                ++found.ownFunctions;
        }
    }
    return found;
}

TEST(LibraryBinding, NoLibraryOfOursAsksTheLoaderForItsOwnFunctions)
{
    std::map<std::string, Bindings> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string name = path.substr(path.rfind('/') + 1);
            for (const char* ours : {"libTevImagingFormats10.so", "libTevImaging10.so", "libVexiPlatform.so"})
                if (name == ours)
                    (*static_cast<std::map<std::string, Bindings>*>(data))[name] = bindingsOf(*info);
            return 0;
        },
        &libraries);
    ASSERT_EQ(libraries.size(), 3u);
    for (const auto& [name, bindings] : libraries) {
        // The tables were found: each library names some symbol of another library.
        EXPECT_GT(bindings.symbols, 0) << name;
        EXPECT_EQ(bindings.ownFunctions, 0) << name;
    }
}

}  // namespace
