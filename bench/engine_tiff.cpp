// The raster engine's built-in TIFF reader beside a plain libtiff scan-line loop over the
// same file, on single strips too large for the engine to take whole (their colours
// exceed its 256 MB bound, so it reads them in bands of 128 rows): a 16384 x 16384
// bilevel image and an 8192 x 8448 gray one, both Deflate. Ours opens the file through a
// file descriptor and makes every row of its image; libtiff's loop reads every row once.
// Both are checked against a checksum of the rows the files were written from. The files
// are made once in a temporary folder that goes with the process; a table of time ratios
// (ours / libtiff) closes the run.
#include "bench/ratio_reporter.h"
#include "host/qr80/qr80.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    const char* name;
    int width, height, bits;  // bits: 1 (min-is-white, 1 is ink as in the engine) or 8
};

const Picture kPictures[] = {{"bilevel-16384", 16384, 16384, 1}, {"gray-8192x8448", 8192, 8448, 8}};

// Row y of a picture as stored: rings and ramps, compressible but not trivially.
void makeRow(const Picture& p, int y, std::vector<uint8_t>& row)
{
    const size_t bytes = p.bits == 1 ? size_t(p.width + 7) / 8 : size_t(p.width);
    row.assign(bytes, 0);
    for (int x = 0; x < p.width; ++x) {
        const int dx = x - p.width / 2, dy = y - p.height / 2;
        const auto ring = uint32_t((int64_t(dx) * dx + int64_t(dy) * dy) >> 10);
        if (p.bits == 1) {
            if (ring % 7 < 3 || (x ^ y) % 61 == 0)
                row[size_t(x) / 8] = uint8_t(row[size_t(x) / 8] | (0x80 >> (x % 8)));
        } else {
            row[size_t(x)] = uint8_t(ring % 7 < 3 ? (x + 3 * y) / 16 : ring);
        }
    }
}

uint64_t mix(uint64_t sum, const uint8_t* row, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        sum = (sum ^ row[i]) * 0x100000001B3ull;
    return sum;
}

class Files {
public:
    Files()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        char pattern[] = "/tmp/engine-tiff-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        for (const Picture& p : kPictures)
            m_sums.push_back(write(p));
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const Picture& p) const { return m_folder + "/" + p.name + ".tif"; }
    uint64_t sum(int index) const { return m_sums[size_t(index)]; }

private:
    uint64_t write(const Picture& p)
    {
        uint64_t sum = 0xCBF29CE484222325ull;
        TIFF* tif = TIFFOpen(path(p).c_str(), "w");
        if (!tif)
            return 0;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        std::vector<uint8_t> row;
        for (int y = 0; y < p.height; ++y) {
            makeRow(p, y, row);
            sum = mix(sum, row.data(), row.size());
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tif);
        return sum;
    }

    std::string m_folder;
    std::vector<uint64_t> m_sums;
};

const Files& files()
{
    static const Files made;
    return made;
}

void ours(benchmark::State& state, int index)
{
    const Picture& p = kPictures[index];
    const std::string path = files().path(p);
    for (auto _ : state) {
        std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
        std::unique_ptr<QrImg> image(desc && desc->isValid() ? desc->image() : nullptr);
        uint64_t sum = 0xCBF29CE484222325ull;
        const size_t bytes = p.bits == 1 ? size_t(p.width + 7) / 8 : size_t(p.width);
        for (int y = 0; image && y < p.height; ++y) {
            const uint8_t* row = image->row(y);
            if (!row)
                break;
            sum = mix(sum, row, bytes);
        }
        if (sum != files().sum(index)) {
            state.SkipWithError("the engine's rows differ from those written");
            return;
        }
    }
}

void libtiff(benchmark::State& state, int index)
{
    const Picture& p = kPictures[index];
    const std::string path = files().path(p);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        uint64_t sum = 0xCBF29CE484222325ull;
        if (tif) {
            std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
            for (int y = 0; y < p.height && TIFFReadScanline(tif, row.data(), uint32_t(y), 0) == 1; ++y)
                sum = mix(sum, row.data(), row.size());
            TIFFClose(tif);
        }
        if (sum != files().sum(index)) {
            state.SkipWithError("libtiff's rows differ from those written");
            return;
        }
    }
}

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-20s %14s\n", "picture", "ours/libtiff");
        for (const Picture& p : kPictures) {
            const double us = timeOf(std::string("ours/") + p.name);
            const double them = timeOf(std::string("libtiff/") + p.name);
            if (us > 0 && them > 0)
                std::printf("%-20s %14.2f\n", p.name, us / them);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < int(std::size(kPictures)); ++i) {
        benchmark::RegisterBenchmark((std::string("ours/") + kPictures[i].name).c_str(), ours, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("libtiff/") + kPictures[i].name).c_str(), libtiff, i)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
