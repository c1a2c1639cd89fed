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
//
// Beside the display, an edit of the same files saved: planora crops the image to a
// rectangle inset by a tenth of the picture on each side (IMAGECROP RECT, 16000 x 12000,
// 768 MB at the four bytes a pixel the edit works in) and writes it with SAVEAS, whose
// TIFF goes beside the drawing; the peer is `vips crop` of the same rectangle to a TIFF
// written as ours is: Deflate without a predictor, in strips of two rows (ours keeps its
// strips to 64 KB, a row of this width), in RGB where ours adds an alpha sample. Each
// saved picture must be the crop, the source's RGB pixel for pixel (and opaque where it
// has alpha), or the run reports an error instead of a time. The edit alone:
// --benchmark_filter='^(PlanoraCrop|VipsCrop)/'.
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
#include <map>
#include <set>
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

// The crop: drawing units are pixels with y up from the picture's bottom row, so its top
// row in the file is the picture's height less its top edge.
constexpr uint32_t kCropLeft = kWidth / 10, kCropBottom = kHeight / 10;
constexpr uint32_t kCropRight = kWidth - kCropLeft, kCropTop = kHeight - kCropBottom;
constexpr uint32_t kCropWidth = kCropRight - kCropLeft, kCropHeight = kCropTop - kCropBottom;
constexpr uint32_t kCropFirstRow = kHeight - kCropTop;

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
    // checksumOf the crop's RGB, a row a piece.
    uint32_t cropSum = 0;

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
            if (y >= kCropFirstRow && y < kCropFirstRow + kCropHeight)
                cropSum = checksumOf(cropSum, row.data() + 3 * size_t(kCropLeft), 3 * size_t(kCropWidth));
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

// The picture written to out must be 1000 x 750 (a peer may round an edge).
void checkShown(benchmark::State& state, const std::string& out)
{
    const auto [width, height] = sizeOf(out);
    if (std::abs(width - kShownWidth) > 1 || std::abs(height - kShownHeight) > 1)
        state.SkipWithError(("not a picture of 1000 x 750: " + out).c_str());
    std::filesystem::remove(out);
}

// Runs the command (timeChildRuns) and checks the picture it shows.
void timeChild(benchmark::State& state, const std::string& command, const std::string& out)
{
    if (timeChildRuns(state, command, out))
        checkShown(state, out);
}

// Runs planora on the script as timeChildRuns runs a command. Under the tests' file-system
// rules, where they are built, "paged MB" keeps what it wrote to the paging file: the rules
// go to planora alone, for /usr/bin/time's own exit would log its count of nothing.
bool timePlanora(benchmark::State& state, const std::string& script, const std::string& out)
{
    std::string command = std::string(VEXI_PLANORA) + " < " + script + " > /dev/null";
#ifdef VEXI_FS_RULES
    const std::string paged = pictures().folder + "/paged.txt";
    std::filesystem::remove(paged);
    command = "env LD_PRELOAD=" VEXI_FS_RULES " VEXI_TEST_PAGING_LOG=" + paged + " " + command;
#endif
    const bool ran = timeChildRuns(state, command, out);
#ifdef VEXI_FS_RULES
    double bytes = -1;
    std::ifstream(paged) >> bytes;
    state.counters["paged MB"] = bytes / 1e6;
#endif
    return ran;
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
    if (timePlanora(state, script, out))
        checkShown(state, out);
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

// Empty when the TIFF holds the crop: its size, the source's RGB in every pixel, and, where
// it has alpha, every pixel opaque; else what it holds instead.
std::string cropMismatch(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return "no TIFF";
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    std::string wrong;
    if (width != kCropWidth || height != kCropHeight) {
        wrong = "a picture of " + std::to_string(width) + " x " + std::to_string(height);
    } else if (bits != 8 || (samples != 3 && samples != 4) || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif) ||
               TIFFScanlineSize64(tif) < int64_t(width) * samples) {
        wrong = "not 8-bit RGB or RGBA pixels in strips";
    } else {
        std::vector<uint8_t> row(size_t(TIFFScanlineSize64(tif))), rgb(3 * size_t(width));
        uint32_t sum = 0;
        bool opaque = true;
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                wrong = "row " + std::to_string(y) + " unreadable";
                break;
            }
            for (uint32_t x = 0; x < width; ++x) {
                std::memcpy(&rgb[3 * size_t(x)], &row[samples * size_t(x)], 3);
                opaque = opaque && (samples == 3 || row[4 * size_t(x) + 3] == 255);
            }
            sum = checksumOf(sum, rgb.data(), rgb.size());
        }
        if (wrong.empty() && sum != pictures().cropSum)
            wrong = "other pixels than the picture's";
        else if (wrong.empty() && !opaque)
            wrong = "pixels that are not opaque";
    }
    TIFFClose(tif);
    return wrong;
}

// Runs the crop (with run) into an empty folder and checks the TIFF it saved there; the
// folder goes, full or empty, after the check.
template <typename Run>
void timeCrop(benchmark::State& state, const std::string& folder, Run run)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directory(folder);
    if (run()) {
        std::string saved;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".tif" && saved.empty())
                saved = entry.path().string();
        if (saved.empty()) {
            state.SkipWithError(("no TIFF saved in " + folder).c_str());
        } else if (const std::string wrong = cropMismatch(saved); !wrong.empty()) {
            state.SkipWithError(("not the crop of 16000 x 12000: " + saved + " holds " + wrong).c_str());
        } else {
            state.counters["file MB"] = double(std::filesystem::file_size(saved)) / 1e6;
        }
    }
    std::filesystem::remove_all(folder, ignored);
}

// Argument: layout. The crop's corners in drawing units on the first image attached, whose
// handle is 19, then SAVEAS into a folder of its own, where the drawing's image goes beside
// it as d-<the image's name>.tif.
void PlanoraCrop(benchmark::State& state)
{
    const std::string& file = pictures().files[state.range(0)];
    const std::string folder = pictures().folder;
    const std::string script = folder + "/crop.scr";
    const std::string saved = folder + "/cropped";
    std::ofstream(script) << "APPLOAD VexiIb\nIMAGEATTACH " << file << " 0,0 1\nCMDLOAD planora-edit\nIMAGECROP 19 RECT "
                          << kCropLeft << ',' << kCropBottom << ' ' << kCropRight << ',' << kCropBottom << ' '
                          << kCropRight << ',' << kCropTop << ' ' << kCropLeft << ',' << kCropTop << "\nSAVEAS "
                          << saved << "/d.pld\nQUIT DISCARD\n";
    timeCrop(state, saved, [&] { return timePlanora(state, script, saved + "/d.pld"); });
}

// Argument: layout. libvips would write strips of 128 rows with a horizontal predictor; a
// strip of each row, as ours, it writes without its last one (libvips 8.14).
void VipsCrop(benchmark::State& state)
{
    const std::string& file = pictures().files[state.range(0)];
    const std::string saved = pictures().folder + "/cropped";
    const std::string out = saved + "/crop.tif";
    const std::string command = "vips crop " + file + " '" + out +
                                "[compression=deflate,predictor=none,tile-height=2]' " + std::to_string(kCropLeft) +
                                ' ' + std::to_string(kCropFirstRow) + ' ' + std::to_string(kCropWidth) + ' ' +
                                std::to_string(kCropHeight) + " 2>/dev/null";
    timeCrop(state, saved, [&] { return timeChildRuns(state, command, out); });
}

BENCHMARK(Planora)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlanoraCrop)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsCrop)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// With --benchmark_repetitions the tables take each run's median; a table whose runs were
// filtered out is left out.
class DisplayReporter : public PeakKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        PeakKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_ran.insert(run.run_name.function_name);
        for (const Run& run : runs)
            if (const auto found = run.counters.find("paged MB"); found != run.counters.end())
                for (const std::string& name : namesOf(run))
                    m_paged[name] = found->second;
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_ran.count("Planora") || m_ran.count("Peer"))
            displayTables();
        if (m_ran.count("PlanoraCrop") || m_ran.count("VipsCrop"))
            cropTable();
    }

private:
    using Self = DisplayReporter;

    void displayTables() const
    {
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
                for (int peer = 0; peer < 3; ++peer)
                    std::printf(" %23s", ratios(ours, runName("Peer", layout, peer)).c_str());
                std::printf(" %9.0f %9.0f %9.1f\n", median(ours, &Self::timeOf), median(ours, &Self::peakOf),
                            pagedOf(ours));
            }
        for (int layout = 0; layout < 2; ++layout)
            for (int peer = 0; peer < 3; ++peer) {
                const std::string theirs = runName("Peer", layout, peer);
                std::printf("%-10s %-15s %9.0f ms %9.0f cpu ms %7.0f MB\n", kLayouts[layout], kPeerNames[peer],
                            median(theirs, &Self::timeOf), median(theirs, &Self::childCpuOf),
                            median(theirs, &Self::peakOf));
            }
    }

    void cropTable() const
    {
        std::printf("\nours (planora, IMAGECROP RECT of 16000 x 12000 and SAVEAS) over vips crop: wall time / "
                    "processor time / peak resident memory of each process; then each one's seconds, processor "
                    "seconds, peak MB, and ours the bytes written to the paging file\n");
        std::printf("%-10s %23s %8s %8s %8s %14s %8s %8s %8s\n", "strips", "ours / vips crop", "ours s", "cpu s",
                    "peak MB", "paged bytes", "vips s", "cpu s", "peak MB");
        for (int layout = 0; layout < 2; ++layout) {
            const std::string ours = runName("PlanoraCrop", layout), theirs = runName("VipsCrop", layout);
            std::printf("%-10s %23s %8.2f %8.2f %8.0f %14.0f %8.2f %8.2f %8.0f\n", kLayouts[layout],
                        ratios(ours, theirs).c_str(), median(ours, &Self::timeOf) / 1e3,
                        median(ours, &Self::childCpuOf) / 1e3, median(ours, &Self::peakOf), pagedOf(ours) * 1e6,
                        median(theirs, &Self::timeOf) / 1e3, median(theirs, &Self::childCpuOf) / 1e3,
                        median(theirs, &Self::peakOf));
        }
    }

    // Wall time / processor time / peak of ours over theirs.
    std::string ratios(const std::string& ours, const std::string& theirs) const
    {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.2f / %.2f / %.2f",
                      ratio(median(ours, &Self::timeOf), median(theirs, &Self::timeOf)),
                      ratio(median(ours, &Self::childCpuOf), median(theirs, &Self::childCpuOf)),
                      ratio(median(ours, &Self::peakOf), median(theirs, &Self::peakOf)));
        return cell;
    }

    static double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

    static std::string runName(const char* benchmark, int layout, int second = -1)
    {
        std::string name = benchmark;
        name += '/';
        name += std::to_string(layout);
        if (second >= 0) {
            name += '/';
            name += std::to_string(second);
        }
        name += "/iterations:1/manual_time";
        return name;
    }

    double median(const std::string& name, double (Self::*figure)(const std::string&) const) const
    {
        const double value = (this->*figure)(name + "_median");
        return value > 0 ? value : (this->*figure)(name);
    }

    // The named run's MB written to the paging file (its median where there is one); -1
    // where it has none.
    double pagedOf(const std::string& name) const
    {
        for (const std::string& kept : {name + "_median", name})
            if (const auto found = m_paged.find(kept); found != m_paged.end())
                return found->second;
        return -1;
    }

    std::map<std::string, double> m_paged;
    std::set<std::string> m_ran;
};

}  // namespace

int main(int argc, char** argv)
{
    DisplayReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { pictures(); });
}
