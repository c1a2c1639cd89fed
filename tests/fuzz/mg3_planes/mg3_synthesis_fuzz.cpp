// The inverse wavelet synthesis from any geometry and any coefficients, as damaged planes
// deliver them: image size, levels, skipped levels, components, kernel, rectangle, strip
// heights and every subband sample come from the input. The rows must equal the
// whole-image reference inverse, with no undefined arithmetic on the way.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_wavelet_synthesis.h"
#include "tests/support/mrsid/mg3_wavelet_forge.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using namespace Nimbrel;
using PixaTest::Mg3Planes;
using PixaTest::Mg3Subbands;

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A first byte below 200 takes one more byte as -128 to 127; otherwise four bytes follow, high
    // byte first, so 200, 128, 0, 0, 0 gives the lowest 32-bit value. Spent input gives 0.
    int32_t sample()
    {
        // The first byte chooses between small values and any 32-bit value.
        const uint8_t kind = byte();
        if (kind < 200)
            return int32_t(int8_t(byte()));
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return int32_t(v);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const int32_t width = 1 + in.byte() % 80;
    const int32_t height = 1 + in.byte() % 80;
    const int32_t levels = in.byte() % 8;
    // Capped so that the kept levels cannot go below zero: 1 level with a draw of 2 skips 1.
    const int32_t skipped = std::min<int32_t>(in.byte() % 3, levels);
    const int32_t components = 1 + in.byte() % 3;
    const bool flag = in.byte() & 1;
    // Forging from blank planes only lays out subbands of the right sizes; the loop then replaces
    // every sample. The same flag must go to the forge, the reference and the synthesis, or the
    // results could not be compared.
    Mg3Subbands bands = PixaTest::forgeMg3Subbands(Mg3Planes(width, height, components), levels, flag);
    for (Mg3Planes& band : bands.bands)
        for (auto& plane : band.components)
            for (auto& v : plane)
                v = in.sample();

    const int32_t kept = levels - skipped;
    // When levels are skipped, this band's size is the reduced image's size: 3 levels with 1
    // skipped keep 2 and use band 9. With none skipped the full size is used instead.
    const Mg3Planes& top = skipped > 0 ? bands.bands[std::size_t(4 * kept + 1)] : bands.bands[0];
    const int32_t w = kept == levels ? width : top.width;
    const int32_t h = kept == levels ? height : top.height;
    const Mg3Planes expected = PixaTest::referenceMg3Inverse(bands, kept, flag);

    // Gives an ordered, inclusive range inside 0 to n - 1: for n = 10, bytes 25 and 3 give 3 to 5.
    // The floor of 1 avoids a modulo by zero.
    auto pick = [&](int32_t n) {
        const int32_t a = in.byte() % std::max(n, 1), b = in.byte() % std::max(n, 1);
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    const auto [x0, x1] = pick(w);
    const auto [y0, y1] = pick(h);
    const Mg3Rect rect(x0, y0, x1, y1);

    bool valid = false;
    std::unique_ptr<Mg3WaveletSynthesis> synthesis;
    // With no level kept there is nothing to invert, and this constructor takes neither rectangle
    // nor kernel flag.
    if (kept > 0)
        synthesis = std::make_unique<Mg3WaveletSynthesis>(kept, h, w, int16_t(components), rect, skipped,
                                                          Mg3BoundaryCondition::kReflective, flag, valid);
    else
        synthesis = std::make_unique<Mg3WaveletSynthesis>(h, w, skipped, int16_t(components), valid);
    // The synthesis must accept exactly the reduced sizes of at least 3 by 3; accepting a smaller
    // one or refusing a larger one is a failure.
    if (valid != (w >= 3 && h >= 3))
        std::abort();
    if (!valid)
        return 0;

    const int32_t rw = x1 - x0 + 1;
    std::vector<std::vector<int32_t>> out(std::size_t(components),
                                          std::vector<int32_t>(std::size_t(rw) * std::size_t(y1 - y0 + 1)));
    PixaTest::Mg3MemoryRowSource source(bands);
    // Strips of 1 to 8 rows follow each other without gap or overlap, clipped to the rectangle:
    // from row 4 a byte of 10 asks for rows 4 to 6 and the next starts at 7. Spent input gives
    // single rows, so the loop still ends.
    for (int32_t y = y0; y <= y1;) {
        const int32_t last = std::min(y + in.byte() % 8, y1);
        std::vector<int32_t*> planes;
        for (auto& plane : out)
            planes.push_back(plane.data() + std::size_t(y - y0) * std::size_t(rw));
        if (synthesis->getRows(Mg3Rect(x0, y, x1, last), planes.data(), rw, source) != 0)
            std::abort();
        y = last + 1;
    }
    // The output is indexed from the rectangle's corner, the reference by whole-image coordinates.
    // Equality is exact, including for samples of extreme magnitude.
    for (int32_t c = 0; c < components; ++c)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (out[std::size_t(c)][std::size_t(y - y0) * std::size_t(rw) + std::size_t(x - x0)] !=
                    expected.at(c, x, y))
                    std::abort();
    return 0;
}
