// A display of a big scan at a twentieth of its size beside the programs that shrink such
// a file: a 20000 x 15000 RGB picture (900 MB of pixels) stored with LZW in strips of 64
// rows and in one strip. Ours: planora with the object enabler attaches it and displays it
// at SCALE 0.05 (the full display, QUICK and ENGINE). The peers make the same 1000 x 750
// picture of the file: `vips thumbnail`, `vips resize` and `gdal_translate -outsize 5% 5%
// -r average`. Each run is a process of its own, whose wall time, processor time (every
// thread counted: "cpu ms", the steadier figure on a loaded machine) and peak resident
// size (/usr/bin/time's) are kept, and, for ours, the bytes it wrote to the paging file
// (counted by the tests' file-system rules, put before the C library). A table of ratios
// closes the run. The pictures are made in the run's own folder and go with it;
// VEXI_BENCH_PICTURE gives the benchmark another picture, repeated to the size.
#include "bench/bench_support.h"
#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kWidth = 20000, kHeight = 15000;
constexpr int kShownWidth = 1000, kShownHeight = 750;
const char* const kLayouts[] = {"64-row", "one-strip"};
const uint32_t kRowsPerStrip[] = {64, kHeight};
const char* const kHow[] = {"", " QUICK", " ENGINE"};
const char* const kHowNames[] = {"full", "QUICK", "ENGINE"};
const char* const kPeerNames[] = {"vips thumbnail", "vips resize", "gdal_translate"};

// A scan's worth of detail that LZW shrinks as it does a photograph's: smooth light and
// colour, with a fine grain.
void ownRow(uint32_t y, std::vector<uint8_t>& row)
{
    for (uint32_t x = 0; x < kWidth; ++x) {
        uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        const int grain = int(h >> 29) - 4;
        const int light = int((x / 37 + y / 29) % 200) + int((x * y) >> 22) % 40;
        row[3 * x] = uint8_t(std::clamp(light + grain, 0, 255));
        row[3 * x + 1] = uint8_t(std::clamp(light / 2 + int(y / 80 % 120) + grain, 0, 255));
        row[3 * x + 2] = uint8_t(std::clamp(255 - light + grain, 0, 255));
    }
}

struct Pictures {
    std::string folder;
    std::string files[2];

    Pictures()
    {
        folder = makeBenchFolder("bench-big-picture-display");
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFF* tifs[2] = {};
        for (int layout = 0; layout < 2; ++layout) {
            files[layout] = folder + "/" + kLayouts[layout] + ".tif";
            tifs[layout] = open(files[layout], kRowsPerStrip[layout]);
        }
        const PictureFile* picture = PictureFile::given();
        std::vector<uint8_t> row(size_t(kWidth) * 3);
        for (uint32_t y = 0; y < kHeight; ++y) {
            if (picture) {
                for (uint32_t x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c)
                        row[3 * x + size_t(c)] = picture->sample(int(x), int(y), c);
            } else {
                ownRow(y, row);
            }
            for (TIFF* tif : tifs)
                if (tif)
                    TIFFWriteScanline(tif, row.data(), y, 0);
        }
        for (TIFF* tif : tifs)
            if (tif)
                TIFFClose(tif);
    }

    ~Pictures()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    static TIFF* open(const std::string& path, uint32_t rowsPerStrip)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w8");
        if (!tif)
            return nullptr;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        return tif;
    }
};

Pictures& pictures()
{
    static Pictures made;
    return made;
}

// The width and height a PNG or TIFF file states; (0, 0) when it is neither.
std::pair<int, int> sizeOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in && std::memcmp(header + 1, "PNG", 3) == 0)
        return {int(header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]),
                int(header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23])};
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {0, 0};
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    return {int(width), int(height)};
}

// Runs the command (timeChildRuns); the picture it writes to out must be 1000 x 750 (a
// peer may round an edge).
void timeChild(benchmark::State& state, const std::string& command, const std::string& out)
{
    if (!timeChildRuns(state, command, out))
        return;
    const auto [width, height] = sizeOf(out);
    if (std::abs(width - kShownWidth) > 1 || std::abs(height - kShownHeight) > 1)
        state.SkipWithError(("not a picture of 1000 x 750: " + out).c_str());
    std::filesystem::remove(out);
}

// Arguments: layout, how (full, QUICK, ENGINE).
void Planora(benchmark::State& state)
{
    const std::string& file = pictures().files[state.range(0)];
    const std::string folder = pictures().folder;
    const std::string script = folder + "/display.scr";
    const std::string out = folder + "/shown.png";
    // The window is the picture's, a pixel a drawing unit.
    std::ofstream(script) << "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH " << file << " 0,0\nDISPLAY " << out
                          << " WINDOW 0,0 " << kWidth << "," << kHeight << " SCALE 0.05" << kHow[state.range(1)]
                          << "\nQUIT DISCARD\n";
    std::string command = std::string(VEXI_PLANORA) + " < " + script + " > /dev/null";
#ifdef VEXI_FS_RULES
    const std::string paged = folder + "/paged.txt";
    std::filesystem::remove(paged);
    command = "env LD_PRELOAD=" VEXI_FS_RULES " VEXI_TEST_PAGING_LOG=" + paged + " " + command;
#endif
    timeChild(state, command, out);
#ifdef VEXI_FS_RULES
    double bytes = -1;
    std::ifstream(paged) >> bytes;
    state.counters["paged MB"] = bytes / 1e6;
#endif
}

// Arguments: layout, peer.
void Peer(benchmark::State& state)
{
    const std::string& file = pictures().files[state.range(0)];
    const std::string folder = pictures().folder;
    const std::string out = folder + (state.range(1) == 2 ? "/peer.tif" : "/peer.png");
    const std::string commands[] = {
        "vips thumbnail " + file + " " + out + " " + std::to_string(kShownWidth),
        "vips resize " + file + " " + out + " 0.05",
        "gdal_translate -q -outsize 5% 5% -r average " + file + " " + out,
    };
    timeChild(state, commands[state.range(1)] + " 2>/dev/null", out);
}

BENCHMARK(Planora)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// With --benchmark_repetitions the table takes each run's median.
class DisplayReporter : public PeakKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        PeakKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (const auto found = run.counters.find("paged MB"); found != run.counters.end())
                for (const std::string& name : namesOf(run))
                    m_paged[name] = found->second;
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nours (planora, SCALE 0.05) over each peer: wall time / processor time / peak resident memory "
                    "of each process; MB written to the paging file\n");
        std::printf("%-10s %-7s", "strips", "ours");
        for (const char* peer : kPeerNames)
            std::printf(" %23s", peer);
        std::printf(" %9s %9s %9s\n", "ours ms", "ours MB", "paged MB");
        for (int layout = 0; layout < 2; ++layout)
            for (int how = 0; how < 3; ++how) {
                const std::string ours = runName("Planora", layout, how);
                std::printf("%-10s %-7s", kLayouts[layout], kHowNames[how]);
                for (int peer = 0; peer < 3; ++peer) {
                    const std::string theirs = runName("Peer", layout, peer);
                    char cell[32];
                    std::snprintf(cell, sizeof cell, "%.2f / %.2f / %.2f", ratio(median(ours, &Self::timeOf), median(theirs, &Self::timeOf)),
                                  ratio(median(ours, &Self::childCpuOf), median(theirs, &Self::childCpuOf)),
                                  ratio(median(ours, &Self::peakOf), median(theirs, &Self::peakOf)));
                    std::printf(" %23s", cell);
                }
                const auto paged = m_paged.find(ours);
                const auto pagedMedian = m_paged.find(ours + "_median");
                const double mb = pagedMedian != m_paged.end() ? pagedMedian->second
                                  : paged != m_paged.end()     ? paged->second
                                                               : -1;
                std::printf(" %9.0f %9.0f %9.1f\n", median(ours, &Self::timeOf), median(ours, &Self::peakOf), mb);
            }
        for (int layout = 0; layout < 2; ++layout)
            for (int peer = 0; peer < 3; ++peer) {
                const std::string theirs = runName("Peer", layout, peer);
                std::printf("%-10s %-15s %9.0f ms %9.0f cpu ms %7.0f MB\n", kLayouts[layout], kPeerNames[peer],
                            median(theirs, &Self::timeOf), median(theirs, &Self::childCpuOf),
                            median(theirs, &Self::peakOf));
            }
    }

private:
    using Self = DisplayReporter;

    static double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

    static std::string runName(const char* benchmark, int layout, int second)
    {
        std::string name = benchmark;
        name += '/';
        name += std::to_string(layout);
        name += '/';
        name += std::to_string(second);
        name += "/iterations:1/manual_time";
        return name;
    }

    double median(const std::string& name, double (Self::*figure)(const std::string&) const) const
    {
        const double value = (this->*figure)(name + "_median");
        return value > 0 ? value : (this->*figure)(name);
    }

    std::map<std::string, double> m_paged;
};

}  // namespace

int main(int argc, char** argv)
{
    DisplayReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { pictures(); });
}
