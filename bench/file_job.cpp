// Whole file-to-file jobs beside libvips: a tiled TIFF read, shrunk by 10 % with Lanczos3
// (or turned a quarter), and written as a tiled LZW TIFF, at 5000 x 3700 and 20000 x 14800,
// RGB and gray: ramps with a noisy checkerboard, or the picture VEXI_BENCH_PICTURE names,
// repeated (see picture_file.h). Every job is a process of its own (file_job_run, a program
// of the codec library alone), timed from start to exit, with its own peak resident size
// ("peak MB", /usr/bin/time's figure):
// - "Ours/serial": one thread pulls the rows through the descriptor's reader, the filter
//   and the write descriptor;
// - "Ours/overlapped": the same objects, each stage on a thread of the job's program, rows
//   handed on in bounded batches: the reader decodes ahead while the filter computes and
//   the writer encodes behind. The library itself starts no thread;
// - "Vips": `vips resize` / `vips rot ... d270` with its default threads.
// The quarter turn reads the source through a file-backed image, as columns. A table of
// ours over libvips (time and peak memory) closes the run.
// Apart from them, bilevel A0 pages at 400 dpi (13244 x 18720) stored as one Group 4
// strip, copied to an uncompressed TIFF: "OursFaxCopy" reads one through the descriptor
// and writes it with the write descriptor's defaults, beside `tiffcp -c none`. The pages:
// line art with lettering, the same with a dithered photograph in it, and large blobs.
#include "imaging/core/values/region.h"

#include "bench/bench_support.h"
#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"
#include "bench/tiff_size.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

struct Picture {
    const char* name;
    int width;
    int height;
    bool gray;
};
const Picture kPictures[] = {
    {"rgb_5000", 5000, 3700, false},
    {"gray_5000", 5000, 3700, true},
    {"rgb_20000", 20000, 14800, false},
    {"gray_20000", 20000, 14800, true},
};
const char* const kJobs[] = {"shrink", "turn"};
constexpr int kFaxWidth = 13244;
constexpr int kFaxHeight = 18720;

uint8_t sampleAt(int x, int y, int c)
{
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    // Smooth ramps with a noisy checkerboard, so that LZW finds some runs and some noise.
    return (x / 64 + y / 48) % 2 ? uint8_t((h & 31) + (x + y) / 16) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// The jobs' pictures: the picture VEXI_BENCH_PICTURE names, repeated, when one is given.
uint8_t jobSampleAt(int x, int y, int c)
{
    const PictureFile* picture = PictureFile::given();
    return picture ? picture->sample(x, y, c) : sampleAt(x, y, c);
}

// The ink of a fax page's rows, row after row.
class FaxInk {
public:
    explicit FaxInk(int page) : m_page(page)
    {
        uint32_t seed = 7;
        auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % uint32_t(range));
        };
        for (int i = 0; m_page == 2 && i < 400; ++i)
            m_discs.push_back({next(kFaxWidth), next(kFaxHeight), 50 + next(450)});
        m_error[0].assign(kPhotoWidth + 2, 0);
        m_error[1].assign(kPhotoWidth + 2, 0);
    }

    template <class Set>
    void row(int y, Set set)
    {
        if (m_page == 2) {
            for (const Disc& d : m_discs) {
                const int dy = y - d.y;
                if (dy * dy > d.r * d.r)
                    continue;
                const int dx = int(std::sqrt(double(d.r * d.r - dy * dy)));
                for (int x = std::max(d.x - dx, 0); x <= std::min(d.x + dx, kFaxWidth - 1); ++x)
                    set(x);
            }
            return;
        }
        const bool photo = m_page == 1 && y >= kPhotoTop && y < kPhotoTop + kPhotoHeight;
        for (int x = 0; x < kFaxWidth; ++x) {
            if (photo && x >= kPhotoLeft && x < kPhotoLeft + kPhotoWidth)
                continue;
            const bool lettering = (y % 64) < 24 && (x % 900) < 500 && sampleAt(x / 3, y / 3, 0) % 8 == 0;
            if (x % 800 < 3 || y % 800 < 3 || lettering)
                set(x);
        }
        if (photo)
            ditherPhotoRow(y - kPhotoTop, set);
    }

private:
    static constexpr int kPhotoLeft = 3000, kPhotoTop = 2000, kPhotoWidth = 4000, kPhotoHeight = 3000;
    struct Disc {
        int x, y, r;
    };

    // Floyd and Steinberg's error diffusion of smooth waves with noise.
    template <class Set>
    void ditherPhotoRow(int y, Set set)
    {
        std::vector<int>& here = m_error[y % 2];
        std::vector<int>& below = m_error[(y + 1) % 2];
        std::fill(below.begin(), below.end(), 0);
        for (int x = 0; x < kPhotoWidth; ++x) {
            const int level = 128 + int(100 * std::sin(x / 300.0) * std::cos(y / 200.0)) + int(sampleAt(x, y, 2) % 41) - 20;
            const int wanted = level + here[size_t(x) + 1] / 16;
            const int made = wanted < 128 ? 0 : 255;
            if (made == 0)
                set(kPhotoLeft + x);
            const int error = wanted - made;
            here[size_t(x) + 2] += error * 7;
            below[size_t(x)] += error * 3;
            below[size_t(x) + 1] += error * 5;
            below[size_t(x) + 2] += error;
        }
    }

    int m_page;
    std::vector<Disc> m_discs;
    std::vector<int> m_error[2];
};

// The source files, written once by libtiff as 256 x 256 tiles, LZW.
class Sources {
public:
    Sources() : folder(makeBenchFolder("filejob")) {}
    ~Sources()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The fax pages: ruled lines and blocks of dense specks, as a drawing with lettering
    // (0); the same with a photograph dithered by error diffusion in it (1); discs of
    // ink of many sizes, few and long runs (2).
    std::string faxPage(int page)
    {
        const std::string path = folder + "/fax-g4-" + std::to_string(page) + ".tif";
        if (std::filesystem::exists(path))
            return path;
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif)
            throw std::runtime_error("libtiff cannot write " + path);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kFaxWidth));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kFaxHeight));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kFaxHeight));
        std::vector<uint8_t> row((kFaxWidth + 7) / 8);
        FaxInk ink(page);
        for (int y = 0; y < kFaxHeight; ++y) {
            std::fill(row.begin(), row.end(), 0);
            ink.row(y, [&](int x) { row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8)); });
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tif);
        return path;
    }

    std::string file(const Picture& picture)
    {
        const std::string path = folder + "/" + picture.name + ".tif";
        if (!std::filesystem::exists(path))
            write(picture, path);
        return path;
    }

    const std::string folder;

private:

    static void write(const Picture& picture, const std::string& path)
    {
        constexpr int kTile = 256;
        const int samples = picture.gray ? 1 : 3;
        TIFF* tif = TIFFOpen(path.c_str(), "w8");
        if (!tif)
            throw std::runtime_error("libtiff cannot write " + path);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, picture.gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(kTile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(kTile));
        std::vector<uint8_t> tile(size_t(kTile) * kTile * size_t(samples));
        for (int ty = 0; ty < picture.height; ty += kTile)
            for (int tx = 0; tx < picture.width; tx += kTile) {
                uint8_t* p = tile.data();
                for (int y = ty; y < ty + kTile; ++y)
                    for (int x = tx; x < tx + kTile; ++x)
                        for (int c = 0; c < samples; ++c)
                            *p++ = jobSampleAt(x, y, picture.gray ? 1 : c);
                TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
        TIFFClose(tif);
    }
};

Sources& sources()
{
    static Sources s;
    return s;
}

// The program that runs a job in a process of its own (jobs/file_job_run.cpp).
const char* const kJobProgram = VEXI_FILE_JOB_RUN;

const char* const kTileOptions = "[tile,tile-width=256,tile-height=256,compression=lzw]";

// The size the job makes of the picture.
Size jobSize(const Picture& picture, int job)
{
    return job == 0 ? Size(picture.width * 9 / 10, picture.height * 9 / 10) : Size(picture.height, picture.width);
}

// Runs the command as a child (timeChildRuns); the output must be a TIFF of the job's size.
void timeChild(benchmark::State& state, const std::string& command, const std::string& out, Size size)
{
    if (!timeChildRuns(state, command, out))
        return;
    // A peer may round a shrunk edge to the next pixel.
    if (!tiffOfSize(out, size.width, size.height, 1))
        state.SkipWithError(("not the size of the job: " + out).c_str());
    std::filesystem::remove(out);
}

// Arguments: picture, job, 0 serial or 1 overlapped.
void Ours(benchmark::State& state)
{
    const Picture& picture = kPictures[state.range(0)];
    const std::string in = sources().file(picture);
    const std::string out = sources().folder + "/ours.tif";
    const std::string command = std::string(kJobProgram) + " --job " + kJobs[state.range(1)] + " " +
                                (state.range(2) ? "overlapped" : "serial") + " " + in + " " + out + " " +
                                sources().folder;
    timeChild(state, command, out, jobSize(picture, int(state.range(1))));
}

// The bits of a bilevel TIFF's rows, ink 1 whatever its photometric; 0 when libtiff
// cannot read it or it is not the fax page's size.
uint32_t faxInkChecksum(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return 0;
    uint32_t width = 0, height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    uint32_t sum = width == uint32_t(kFaxWidth) && height == uint32_t(kFaxHeight) ? 1 : 0;
    std::vector<uint8_t> row(size_t(std::max<tmsize_t>(TIFFScanlineSize(tif), 0)));
    const size_t bytes = (kFaxWidth + 7) / 8;
    for (uint32_t y = 0; y < height && sum != 0 && row.size() >= bytes; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            sum = 0;
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (uint8_t& b : row)
                b = uint8_t(~b);
        row[bytes - 1] &= uint8_t(0xFF << (7 - (kFaxWidth - 1) % 8));
        sum = sum ? checksumOf(sum, row.data(), bytes) : 0;
    }
    TIFFClose(tif);
    return sum;
}

// Times the copy's command, and counts its processor time in "cpu ms" (on a loaded
// machine the steadier figure); the copy must hold the page's bits.
void timeFaxCopy(benchmark::State& state, const std::string& in, const std::string& command, const std::string& out)
{
    double cpu = 0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        const double cpuStart = childrenSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += childrenSeconds() - cpuStart;
        if (status != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["cpu ms"] = cpu * 1e3 / double(state.iterations());
    const uint32_t page = faxInkChecksum(in);
    if (page == 0 || faxInkChecksum(out) != page)
        state.SkipWithError("the copy does not hold the page's bits");
    std::error_code missing;
    state.counters["MB"] = double(std::filesystem::file_size(out, missing)) / 1e6;
    std::filesystem::remove(out);
}

// Argument: the page.
void OursFaxCopy(benchmark::State& state)
{
    const std::string in = sources().faxPage(int(state.range(0)));
    const std::string out = sources().folder + "/ours-fax.tif";
    timeFaxCopy(state, in, std::string(kJobProgram) + " --copy " + in + " " + out + " " + sources().folder, out);
}

void TiffcpFaxCopy(benchmark::State& state)
{
    const std::string in = sources().faxPage(int(state.range(0)));
    const std::string out = sources().folder + "/tiffcp-fax.tif";
    timeFaxCopy(state, in, "tiffcp -c none " + in + " " + out, out);
}

// Arguments: picture, job.
void Vips(benchmark::State& state)
{
    const Picture& picture = kPictures[state.range(0)];
    const std::string in = sources().file(picture);
    const std::string out = sources().folder + "/vips.tif";
    const std::string operation = state.range(1) == 0 ? "resize " + in + " '" + out + kTileOptions + "' 0.9 --kernel lanczos3"
                                                      : "rot " + in + " '" + out + kTileOptions + "' d270";
    timeChild(state, "vips " + operation + " 2>/dev/null", out, jobSize(picture, int(state.range(1))));
}

BENCHMARK(Ours)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Vips)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursFaxCopy)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffcpFaxCopy)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// With --benchmark_repetitions the table takes each run's median.
class RatioReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nours / libvips (default threads), wall time, processor time and peak resident memory of "
                    "each process\n");
        std::printf("%-11s %-7s %9s %9s %9s %9s %9s %9s %9s %9s\n", "picture", "job", "t serial", "t overl.",
                    "cpu ser.", "cpu ovl.", "mem ser.", "mem ovl.", "vips ms", "vips MB");
        for (int p = 0; p < 4; ++p)
            for (int j = 0; j < 2; ++j) {
                const std::string at = "/" + std::to_string(p) + "/" + std::to_string(j);
                const std::string tail = "/iterations:1/manual_time";
                const std::string vips = "Vips" + at + tail;
                const double vipsTime = medianTime(vips);
                const double vipsMb = medianPeak(vips);
                auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
                std::printf("%-11s %-7s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.0f %9.0f\n", kPictures[p].name,
                            kJobs[j], ratio(medianTime("Ours" + at + "/0" + tail), vipsTime),
                            ratio(medianTime("Ours" + at + "/1" + tail), vipsTime),
                            ratio(medianCpu("Ours" + at + "/0" + tail), medianCpu(vips)),
                            ratio(medianCpu("Ours" + at + "/1" + tail), medianCpu(vips)),
                            ratio(medianPeak("Ours" + at + "/0" + tail), vipsMb),
                            ratio(medianPeak("Ours" + at + "/1" + tail), vipsMb), vipsTime, vipsMb);
            }
        const char* const pages[] = {"line art", "dithered photo", "blobs"};
        for (int page = 0; page < 3; ++page) {
            const std::string tail = "/" + std::to_string(page) + "/iterations:1/repeats:5/manual_time";
            const double fax = timeOf("OursFaxCopy" + tail);
            const double tiffcp = timeOf("TiffcpFaxCopy" + tail);
            if (fax > 0 && tiffcp > 0)
                std::printf("Group 4 page (%s) to uncompressed TIFF, ours / tiffcp -c none (medians): %.2f (%.0f ms, "
                            "%.0f ms)\n",
                            pages[page], fax / tiffcp, fax, tiffcp);
        }
    }

private:
    double medianTime(const std::string& name) const
    {
        const double median = timeOf(name + "_median");
        return median > 0 ? median : timeOf(name);
    }
    double medianPeak(const std::string& name) const
    {
        const double median = peakOf(name + "_median");
        return median > 0 ? median : peakOf(name);
    }
    double medianCpu(const std::string& name) const
    {
        const double median = childCpuOf(name + "_median");
        return median > 0 ? median : childCpuOf(name);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
