// The text forms of numbers in the host extension module's registry values, at full speed:
// window texts and doubles over any text, and every double's exact text read back to the
// same bits.

#include "hostext/framework/registry/registry_text_p.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t numbers[10];
    hostext::scanWindowNumbers(text.c_str(), numbers, 4, 0);
    hostext::scanWindowNumbers(text.c_str(), numbers, 10, 2);
    double value = 0;
    hostext::scanDouble(text.c_str(), value);

    if (size >= sizeof(double)) {
        double bits;
        std::memcpy(&bits, data, sizeof bits);
        const std::string exact = hostext::exactDoubleText(bits);
        double back = 0;
        if (!hostext::scanDouble(exact.c_str(), back))
            std::abort();
        if (!std::isnan(bits) && std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(bits))
            std::abort();
    }
    return 0;
}
