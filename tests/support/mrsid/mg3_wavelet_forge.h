#pragma once
// The MG3 wavelet forge: the forward 5-3 transform an MG3 encoder runs, for the decode
// engine's tests. Per level the exact reverse of the decoder's synthesis (kernel "5-3 HV":
// horizontal then vertical analysis with ties-to-even rounding; "5-3 VH": vertical then
// horizontal, rounding down), with a random share of each level's low band moved into
// that level's residual band and the rest decomposed further. Beside it the finishing
// steps an encoder applies to the bands (forward YIQ, DC shift), a whole-image reference
// inverse in plain full-frame loops, and an in-memory subband row source.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_source.h"

#include <cstdint>
#include <random>
#include <vector>

namespace PixaTest {

// One plane per component, rows one after another.
struct Mg3Planes {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<int32_t>> components;

    Mg3Planes() = default;
    Mg3Planes(int32_t w, int32_t h, int32_t count)
        : width(w), height(h), components(std::size_t(count), std::vector<int32_t>(std::size_t(w) * std::size_t(h)))
    {
    }
    int32_t& at(int32_t c, int32_t x, int32_t y)
    {
        return components[std::size_t(c)][std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    int32_t at(int32_t c, int32_t x, int32_t y) const
    {
        return components[std::size_t(c)][std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    bool operator==(const Mg3Planes&) const = default;
};

// The subband table of an image: band 0 the coarsest low band, then four bands per level
// from the coarsest: residual, high columns low rows, low columns high rows, both high.
struct Mg3Subbands {
    std::vector<Mg3Planes> bands;
    // Per level, the low band its analysis gave before the residual was moved out: the
    // image a decode that skips the finer levels shows.
    std::vector<Mg3Planes> lowBands;
    int32_t levels() const { return int32_t(bands.size() / 4); }
};

// Random planes of width x height with samples in low..high.
Mg3Planes randomMg3Planes(std::mt19937& random, int32_t width, int32_t height,
                          int32_t components, int32_t low, int32_t high);

// Forward transform of levels levels. residuals, when given, draws each residual sample
// (moved out of the low band) in -residualRange..residualRange; otherwise residual bands
// are zero.
Mg3Subbands forgeMg3Subbands(const Mg3Planes& image, int32_t levels, bool roundingFlag,
                             std::mt19937* residuals = nullptr, int32_t residualRange = 64);

// Forward YIQ lifting on every triple of components 0-2 of every band (colour transform 10,
// "RGB to YIQ"; with four components 13, "CMYK to YIQK").
void forgeYiqBands(Mg3Subbands& subbands);
// Its inverse, as a decoder applies it to the bands it reconstructed.
void inverseYiqBands(Mg3Subbands& subbands);
// Takes the DC shift off band 0 (colour transforms 19 and 20): the decoder adds shift
// back; components 1 and 2 keep theirs when skipChrominance is set.
void forgeDcShift(Mg3Subbands& subbands, int32_t shift, bool skipChrominance);

// Whole-image inverse of the subbands of levels 0..levels - 1 (the coarsest ones), in
// full-frame loops over whole subbands; with levels below the table's, the residual of the
// first level left out is added, which gives that level's low band.
Mg3Planes referenceMg3Inverse(const Mg3Subbands& subbands, int32_t levels, bool roundingFlag);

// The JPEG 2000 reversible 5-3 inverse with symmetric extension over the same band layout
// (residuals ignored): horizontal then vertical per level, as that standard orders it.
Mg3Planes jpeg2000Inverse53(const Mg3Subbands& subbands);

// Serves rows of whole bands in memory, as DecodeBase serves them from its cache, and
// counts what it was asked for. Each answer goes into a fresh copy, so that a caller that
// keeps pointers past the next call reads poisoned samples.
class Mg3MemoryRowSource : public Nimbrel::Mg3SubbandRowSource {
public:
    explicit Mg3MemoryRowSource(const Mg3Subbands& subbands) : m_subbands(subbands) {}

    int32_t getSubbandRows(const int32_t** rows, int32_t subband, int32_t row, int32_t firstColumn,
                           int32_t lastColumn) override;

    // Fails every request for the band from the given row on with the status.
    void failAt(int32_t subband, int32_t row, int32_t status);

    int64_t requests = 0;
    int64_t samplesServed = 0;
    // Rows asked for per band, in order.
    std::vector<std::vector<int32_t>> rowsAsked;

private:
    const Mg3Subbands& m_subbands;
    std::vector<int32_t> m_copy;
    int32_t m_failBand = -1, m_failRow = 0, m_failStatus = 0;
};

}  // namespace PixaTest
