// The memory of a display of pictures stored in one strip, beside the pictures' own size
// and beside a libtiff scan-line loop over the same files: 1, 3 and 6 gray pictures of
// 4000 x 4000 (16 MB of pixels each) in one PackBits strip, and the same in strips of 64
// rows. Ours: planora with the object enabler attaches them side by side and displays them
// at SCALE 0.02 (the full display, QUICK and ENGINE), each run a process of its own whose
// peak resident size /usr/bin/time reports; it must end with status 0, every picture
// drawn. The peer: this program run again as a libtiff scan-line loop that reads every
// row of each file in turn, keeping nothing from one file to the next. A table of the
// peaks closes the run, ours over libtiff's and ours over the pictures' size: a display
// that kept each picture's strip for as long as it is loaded would grow with the count.
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kSide = 4000;
constexpr int kMostPictures = 6;
const int kCounts[] = {1, 3, 6};
const char* const kKinds[] = {"one-strip", "64-row"};
const uint32_t kRowsPerStrip[] = {kSide, 64};
const char* const kHow[] = {"", " QUICK", " ENGINE"};
const char* const kHowNames[] = {"full", "QUICK", "ENGINE"};

// A scan: ramps and bands, with noisy patches, as PackBits meets them on a page.
uint8_t levelAt(uint32_t x, uint32_t y, uint32_t picture)
{
    uint32_t h = (x + picture * 7919) * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 96 + y / 80) % 4 == 0 ? uint8_t(h) : uint8_t(((x + 2 * y) / 24 + picture * 40) % 256);
}

struct Pictures {
    std::string folder;
    std::vector<std::string> files[2];

    Pictures()
    {
        folder = makeBenchFolder("bench-one-strip-display");
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        for (int kind = 0; kind < 2; ++kind)
            for (int p = 0; p < kMostPictures; ++p) {
                files[kind].push_back(folder + "/" + kKinds[kind] + "-" + std::to_string(p) + ".tif");
                write(files[kind].back(), kRowsPerStrip[kind], uint32_t(p));
            }
    }

    ~Pictures()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    static void write(const std::string& path, uint32_t rowsPerStrip, uint32_t picture)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif)
            return;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        std::vector<uint8_t> line(kSide);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x)
                line[x] = levelAt(x, y, picture);
            TIFFWriteScanline(tif, line.data(), y, 0);
        }
        TIFFClose(tif);
    }
};

Pictures& pictures()
{
    static Pictures made;
    return made;
}

// Runs the command once an iteration; its peak in "peak MB".
void peakOfChild(benchmark::State& state, const std::string& command)
{
    double peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak = childPeakMb(command);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (peak < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["peak MB"] = peak;
}

// Arguments: kind, count, how (full, QUICK, ENGINE).
void Planora(benchmark::State& state)
{
    const std::vector<std::string>& files = pictures().files[state.range(0)];
    const int count = int(state.range(1));
    const std::string script = pictures().folder + "/display.scr";
    {
        std::ofstream out(script);
        out << "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\n";
        for (int p = 0; p < count; ++p)
            out << "IMAGEATTACH " << files[size_t(p)] << " " << p * 5000 << ",0\n";
        out << "DISPLAY " << pictures().folder << "/shown.png SCALE 0.02" << kHow[state.range(2)]
            << "\nQUIT DISCARD\n";
    }
    peakOfChild(state, std::string(VEXI_PLANORA) + " < " + script + " > /dev/null");
}

void LibtiffScanlines(benchmark::State& state)
{
    const std::vector<std::string>& files = pictures().files[state.range(0)];
    std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " --read-scanlines";
    for (int p = 0; p < state.range(1); ++p)
        command += " " + files[size_t(p)];
    peakOfChild(state, command);
}

// The peer's loop: every row of each file in turn, each file closed before the next.
int readScanlines(int count, char** paths)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        TIFF* tif = TIFFOpen(paths[i], "r");
        if (!tif)
            return 1;
        uint32_t rows = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < rows; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
                TIFFClose(tif);
                return 1;
            }
            sum += line[y % line.size()];
        }
        TIFFClose(tif);
    }
    return sum == 0;
}

void planoraArguments(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int count : kCounts)
            for (int how = 0; how < 3; ++how)
                b->Args({kind, count, how});
}

void peerArguments(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int count : kCounts)
            b->Args({kind, count});
}

BENCHMARK(Planora)->Apply(planoraArguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffScanlines)->Apply(peerArguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// With --benchmark_repetitions the table takes each run's median.
class PeakReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\npeak resident MB of each process: ours (planora) / libtiff's scan-line loop, and ours / "
                    "the pictures' pixels\n");
        std::printf("%-9s %6s %9s %9s %9s %9s %9s %11s %11s\n", "strips", "count", "pixels", "libtiff", "full",
                    "QUICK", "ENGINE", "/libtiff", "/pixels");
        for (int kind = 0; kind < 2; ++kind)
            for (int count : kCounts) {
                const double peer = medianPeak(runName("LibtiffScanlines", {kind, count}));
                const double pixels = double(count) * kSide * kSide / (1 << 20);
                double ours[3] = {};
                for (int how = 0; how < 3; ++how)
                    ours[how] = medianPeak(runName("Planora", {kind, count, how}));
                const auto ratios = [&](double of) {
                    double low = 0, high = 0;
                    for (double o : ours) {
                        const double r = of > 0 ? o / of : 0;
                        low = low == 0 ? r : std::min(low, r);
                        high = std::max(high, r);
                    }
                    char text[32];
                    std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
                    return std::string(text);
                };
                std::printf("%-9s %6d %9.0f %9.0f %9.0f %9.0f %9.0f %11s %11s\n", kKinds[kind], count, pixels, peer,
                            ours[0], ours[1], ours[2], ratios(peer).c_str(), ratios(pixels).c_str());
            }
        std::printf("(%s, %s and %s: the display's renderers)\n", kHowNames[0], kHowNames[1], kHowNames[2]);
    }

private:
    // Appended, not joined with +, which sets off GCC 12's false -Wrestrict.
    static std::string runName(const char* benchmark, std::initializer_list<int> arguments)
    {
        std::string name = benchmark;
        for (const int argument : arguments) {
            name += '/';
            name += std::to_string(argument);
        }
        name += "/iterations:1/manual_time";
        return name;
    }

    double medianPeak(const std::string& name) const
    {
        const double median = peakOf(name + "_median");
        return median > 0 ? median : peakOf(name);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--read-scanlines") == 0)
        return readScanlines(argc - 2, argv + 2);
    PeakReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { pictures(); });
}
