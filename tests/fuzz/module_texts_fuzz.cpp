// A module's texts over any bytes: the input read as a string catalogue (a data-only
// module's strings) and as a version side file.

#include "fuzz_file_p.h"

#include "platform/modules.h"

#include <vector>

// The same bytes are written under both names. The version calls are given the path of a module
// that is not written here; the input is meant to reach them through the side file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string catalogue = fuzz::scratchPath("Texts.cat");
    static const std::string module = fuzz::scratchPath("libTexts.so");
    fuzz::writeInput(catalogue, data, size);
    fuzz::writeInput(fuzz::scratchPath("Texts.ver"), data, size);

    // Loading as a data file maps the catalogue for its strings without running any code from it.
    if (HMODULE texts = LoadLibraryExA(catalogue.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        char text[64];
        for (UINT id : {0u, 1u, 2u, 10022u, 65535u})
            LoadStringA(texts, id, text, sizeof text);
        FreeLibrary(texts);
    }
    DWORD handle = 0;
    const DWORD blockSize = GetFileVersionInfoSizeA(module.c_str(), &handle);
    std::vector<BYTE> block(blockSize);
    // A size of zero means no version data was found, so nothing is queried. The values returned
    // point into the block, which must outlive them.
    if (blockSize > 0 && GetFileVersionInfoA(module.c_str(), handle, blockSize, block.data())) {
        void* value = nullptr;
        UINT length = 0;
        VerQueryValueA(block.data(), "\\", &value, &length);
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length);
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &value, &length);
    }
    return 0;
}
