// The fax coder beside libtiff's on an A0 page at 400 dpi (13244 x 18720 pixels): line
// art and a dithered photograph, each coded as one Group 4 strip.
//
// Decoding: the strip libtiff wrote, through our decoder (decodeBlock) beside libtiff's
// TIFFReadEncodedStrip of the same file. Encoding: the page through our encoder
// (encodeBlock) beside TIFFWriteEncodedStrip into a new file. A table of time ratios
// (ours / libtiff) closes the run.
#include "formats/framework/ccitt_coder.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times four benchmark bodies that share one Fixture, and turns their fastest runs into
// our-time-over-libtiff ratios. prepare() draws both pages and has libtiff code them, so it must
// finish before a body runs: the bodies index the fixture's pages, strips and files without
// checking that they are filled. The decoders start from the strips or files and are compared with
// the pages; the encoders start from the pages. A mismatch marks the run as an error. The reporter
// then finds the times by run name alone, which ties its format strings to the benchmark
// registrations.
constexpr int32_t kWidth = 13244;
constexpr int32_t kHeight = 18720;
// Rounded up to whole bytes: (13244 + 7) / 8 = 1656, which leaves four unused bits at the end of
// each row. A page is 1656 * 18720 = 31000320 bytes, within the int32_t lengths our coder takes.
constexpr int32_t kRowBytes = (kWidth + 7) / 8;
const char* const kPages[] = {"line-art", "dithered"};

// Depends on its arguments alone, so each run of the program draws the same lettering. The
// multiplications wrap in unsigned arithmetic, and the shifts bring high bits down to the low ones
// the caller tests.
uint32_t hash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// Line art: a drawing's grid of thin lines, circles and lettering; dithered: an ordered
// dither of a smooth photograph-like field.
std::vector<uint8_t> makePage(int kind)
{
    // Starts all white; only black pixels are set below. The padding bits therefore stay 0, which
    // matters because the benchmarks compare whole buffers, padding included.
    std::vector<uint8_t> page(size_t(kRowBytes) * kHeight, 0);
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = page.data() + size_t(y) * kRowBytes;
        for (int32_t x = 0; x < kWidth; ++x) {
            bool black;
            if (kind == 0) {
                // Offsets from the centre of a 1600-pixel cell: x = 800 gives cx = 0. Each cell
                // holds one ring of radius 600, centred where two grid lines meet.
                const int32_t cx = x % 1600 - 800, cy = y % 1600 - 800;
                const double r = std::sqrt(double(cx) * cx + double(cy) * cy);
                // Lettering fills 24 rows of every 64 and 500 columns of every 900. The first hash
                // blanks about a quarter of the 14-pixel-wide cells as gaps; the second blackens
                // about one 3 x 3 block in eight.
                const bool text = (y % 64) < 24 && (x % 900) < 500 && (hash(uint32_t(x / 14), uint32_t(y / 64)) & 3) &&
                                  ((hash(uint32_t(x / 3), uint32_t(y / 3)) & 7) == 0);
                black = x % 800 < 3 || y % 800 < 3 || std::fabs(r - 600) < 2 || text;
            } else {
                // v stays within 0 to 1, so int(v * 16) runs from 0 to 16 against thresholds 0 to
                // 15: 0 leaves a 4 x 4 tile white, 16 fills it. Near the top left corner v is
                // about 0.75, and 12 of 16 pixels turn black.
                const double v = 0.5 + 0.25 * std::sin(x / 700.0) + 0.25 * std::cos(y / 900.0 + x / 1500.0);
                black = int(v * 16) > kBayer[y % 4][x % 4];
            }
            // The leftmost pixel is the byte's highest bit: x = 10 sets 0x20 in row[1].
            if (black)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return page;
}

struct Fixture {
    Fixture()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so pattern holds the real name
        // afterwards; folder is set only once the directory exists.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // The files go with the fixture when the program ends.
    ~Fixture()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::vector<uint8_t> pages[2];
    std::vector<uint8_t> strips[2];  // libtiff's Group 4 strip of each page
    std::string files[2];
};

// Built on the first call and destroyed at program exit, which is when the folder is removed.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Sets up a one-bit page whose rows all belong to strip 0, so one strip call covers the whole
// page. MINISWHITE matches makePage, where a set bit is black. The caller closes the file.
TIFF* newFax4File(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    return tif;
}

void prepare()
{
    Fixture& f = fixture();
    for (int kind = 0; kind < 2; ++kind) {
        f.pages[kind] = makePage(kind);
        f.files[kind] = f.folder + "/" + kPages[kind] + ".tif";
        TIFF* tif = newFax4File(f.files[kind]);
        TIFFWriteEncodedStrip(tif, 0, f.pages[kind].data(), tmsize_t(f.pages[kind].size()));
        TIFFClose(tif);
        // The file is closed and opened again for reading so that the raw strip, still coded, can
        // be taken from the finished file as our decoder's input.
        tif = TIFFOpen(f.files[kind].c_str(), "r");
        f.strips[kind].resize(size_t(TIFFRawStripSize(tif, 0)));
        TIFFReadRawStrip(tif, 0, f.strips[kind].data(), tmsize_t(f.strips[kind].size()));
        TIFFClose(tif);
    }
}

void OursDecode(benchmark::State& state)
{
    const Fixture& f = fixture();
    const auto& strip = f.strips[state.range(0)];
    // Allocated outside the timed loop. The rows start as zeros, so black pixels a decoder fails
    // to deliver show up in the comparison below.
    std::vector<uint8_t> rows(f.pages[0].size());
    std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
    for (auto _ : state) {
        // Setting up the decoder counts in our time.
        decoder->init(2, 1, kWidth);
        decoder->decodeBlock(strip.data(), int32_t(strip.size()), rows.data(), int32_t(rows.size()));
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows != f.pages[state.range(0)])
        state.SkipWithError("decoded page differs");
}

void LibtiffDecode(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<uint8_t> rows(f.pages[0].size());
    // Opening is not timed, but the read below covers fetching the strip from the file as well as
    // decoding it, while our decoder starts from memory.
    TIFF* tif = TIFFOpen(f.files[state.range(0)].c_str(), "r");
    for (auto _ : state) {
        TIFFReadEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size()));
        benchmark::DoNotOptimize(rows.data());
    }
    TIFFClose(tif);
    if (rows != f.pages[state.range(0)])
        state.SkipWithError("libtiff's page differs");
}

void OursEncode(benchmark::State& state)
{
    const auto& page = fixture().pages[state.range(0)];
    // Room for the worst case of all rows, 31000320 / 1656 = 18720 of them, set aside before
    // timing starts.
    std::vector<uint8_t> out(size_t(ccittWorstCaseBytes(kWidth, int32_t(page.size() / kRowBytes))));
    std::unique_ptr<CCITTEncoder> encoder(newCCITTEncoder());
    int32_t written = 0;
    for (auto _ : state) {
        encoder->init(2, 1, 0, kWidth);
        if (!encoder->encodeBlock(page.data(), int32_t(page.size()), out.data(), int32_t(out.size()), written)) {
            state.SkipWithError("the encoder's output overflowed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The strip must decode to the page again: a ratio for a wrong strip would mean nothing.
    std::vector<uint8_t> rows(page.size());
    std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
    decoder->init(2, 1, kWidth);
    decoder->decodeBlock(out.data(), written, rows.data(), int32_t(rows.size()));
    if (written <= 0 || rows != page)
        state.SkipWithError("the encoded strip does not decode to the page");
    state.counters["bytes"] = double(written);
}

void LibtiffEncode(benchmark::State& state)
{
    Fixture& f = fixture();
    // libtiff takes a writable buffer, so it gets a copy and the fixture's page stays as the other
    // benchmarks expect it.
    std::vector<uint8_t> page = f.pages[state.range(0)];
    const std::string path = f.folder + "/encoded.tif";
    for (auto _ : state) {
        // Removing, creating and closing the file are all timed along with the coding.
        std::filesystem::remove(path);
        TIFF* tif = newFax4File(path);
        const tmsize_t written = TIFFWriteEncodedStrip(tif, 0, page.data(), tmsize_t(page.size()));
        // Closed before the result is tested, so the error return leaves no file open.
        TIFFClose(tif);
        if (written < 0) {
            state.SkipWithError("libtiff could not write the strip");
            return;
        }
    }
    // A check of size only: the file holds a header and directory besides the strip, so it cannot
    // be smaller than the strip prepare() read back.
    if (std::filesystem::file_size(path) < f.strips[state.range(0)].size())
        state.SkipWithError("libtiff's file is shorter than its strip");
}

// The vector must not be empty; here it holds one time per repetition.
double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// The argument is the page's index in kPages. Each repetition is a single iteration, and the "min"
// statistic adds a run named like OursDecode/0/iterations:1/repeats:5_min, which the reporter
// looks up.
BENCHMARK(OursDecode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(LibtiffDecode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(OursEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
BENCHMARK(LibtiffEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / libtiff's time, fastest of five runs (goal: within 2)\n");
        std::printf("%-20s %10s %10s %8s\n", "step page", "ours ms", "libtiff ms", "ratio");
        for (const char* step : {"Decode", "Encode"})
            for (int kind = 0; kind < 2; ++kind) {
                char ourName[64];
                char peerName[64];
                // Must spell the names the registrations produce: changing the iterations, the
                // repetitions or the statistic's name there means changing both formats here. The
                // longest name has 42 characters, well within the buffer.
                std::snprintf(ourName, sizeof ourName, "Ours%s/%d/iterations:1/repeats:5_min", step, kind);
                std::snprintf(peerName, sizeof peerName, "Libtiff%s/%d/iterations:1/repeats:5_min", step, kind);
                const double ours = timeOf(ourName);
                const double peer = timeOf(peerName);
                // A run that failed its check has no time, and no ratio.
                if (ours > 0 && peer > 0)
                    std::printf("%-7s %-12s %10.1f %10.1f %8.2f\n", step, kPages[kind], ours, peer, ours / peer);
                else
                    std::printf("%-7s %-12s %s\n", step, kPages[kind], "failed");
            }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, prepare);
}
