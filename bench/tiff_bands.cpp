// TIFF rows read in bands of 256, a new row iterator a band, as the display reads an image
// (a band of tiles at a time), beside libtiff's own scan-line loop over the same file:
//   one-strip   RGB 2000 pixels wide in one LZW strip, 1000, 2000 and 4000 rows high;
//   row-strips  gray 8 pixels wide in strips of one row, 100000, 200000 and 400000 of them.
// Work in proportion to the input keeps each ratio the same from 1x to 4x: a strip decoded
// again from its top for each band, or the file opened again for each band (each open
// reads every strip's offset), makes it grow with the height. Every row read is checked
// against the picture's. A table of time ratios (ours / libtiff) closes the run.
#include "formats/raster/tiff/tiff_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBandRows = 256;

struct Kind {
    const char* name;
    uint32_t width;
    uint16_t samples;
    uint16_t compression;
    bool oneStrip;  // else strips of one row
    uint32_t heights[3];
};

const Kind kKinds[] = {
    {"one-strip", 2000, 3, COMPRESSION_LZW, true, {1000, 2000, 4000}},
    {"row-strips", 8, 1, COMPRESSION_NONE, false, {100000, 200000, 400000}},
};

// Ramps with noisy squares: compressible, but not trivially.
uint8_t sampleAt(uint32_t x, uint32_t y, uint32_t c)
{
    uint32_t h = (x * 4 + c) * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 5 == 0 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

class Files {
public:
    Files()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        char pattern[] = "/tmp/tiff-bands-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 3; ++h)
                write(k, h);
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(int kind, int height) const
    {
        return m_folder + "/" + kKinds[kind].name + "-" + std::to_string(kKinds[kind].heights[height]) + ".tif";
    }
    // The file's rows as a checksum: as libtiff stores them, and as the codec delivers them
    // (RGB with an opaque alpha).
    uint64_t stored(int kind, int height) const { return m_stored[kind][height]; }
    uint64_t delivered(int kind, int height) const { return m_delivered[kind][height]; }

private:
    void write(int kind, int height)
    {
        const Kind& k = kKinds[kind];
        const uint32_t rows = k.heights[height];
        TIFF* tif = TIFFOpen(path(kind, height).c_str(), "w");
        if (!tif)
            return;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, k.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.oneStrip ? rows : 1u);
        const uint32_t outSamples = k.samples == 3 ? 4 : 1;
        std::vector<uint8_t> line(size_t(k.width) * k.samples), out(size_t(k.width) * outSamples, 255);
        uint64_t stored = decodedChecksum(nullptr, 0), delivered = stored;
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < k.width; ++x)
                for (uint32_t c = 0; c < k.samples; ++c)
                    line[size_t(x) * k.samples + c] = out[size_t(x) * outSamples + c] = sampleAt(x, y, c);
            stored = decodedChecksum(line.data(), line.size(), stored);
            delivered = decodedChecksum(out.data(), out.size(), delivered);
            TIFFWriteScanline(tif, line.data(), y, 0);
        }
        TIFFClose(tif);
        m_stored[kind][height] = stored;
        m_delivered[kind][height] = delivered;
    }

    std::string m_folder;
    uint64_t m_stored[2][3] = {};
    uint64_t m_delivered[2][3] = {};
};

Files& files()
{
    static Files made;
    return made;
}

void OursInBands(benchmark::State& state)
{
    const int kind = int(state.range(0)), height = int(state.range(1));
    const Kind& k = kKinds[kind];
    const uint32_t rows = k.heights[height];
    const std::string path = files().path(kind, height);
    TiffFormatCodec codec;
    uint64_t hash = 0;
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(
            codec.openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0)));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
        if (!frame) {
            state.SkipWithError("no frame");
            return;
        }
        hash = decodedChecksum(nullptr, 0);
        for (uint32_t top = 0; top < rows; top += kBandRows) {
            std::unique_ptr<Pixa::RowIteratorInterface> iterator(frame->createRowIterator());
            auto* band = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(iterator.get());
            if (!band) {
                state.SkipWithError("no rows");
                return;
            }
            const uint32_t last = std::min(top + kBandRows, rows) - 1;
            band->setStart(int(top), 0);
            band->setEnd(int(last), int(k.width) - 1);
            Pixa::DataBuffer row(band->bytesPerRow());
            band->start();
            for (uint32_t y = top; y <= last; ++y) {
                band->readRow(row);
                hash = decodedChecksum(row.data(), size_t(row.numBytes()), hash);
                band->nextRow();
            }
            band->finish();
        }
    }
    if (hash != files().delivered(kind, height))
        state.SkipWithError("the rows are not the picture's");
}

void LibtiffScanlines(benchmark::State& state)
{
    const int kind = int(state.range(0)), height = int(state.range(1));
    const std::string path = files().path(kind, height);
    uint64_t hash = 0;
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        if (!tif) {
            state.SkipWithError("no file");
            return;
        }
        uint32_t rows = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
        hash = decodedChecksum(nullptr, 0);
        for (uint32_t y = 0; y < rows; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                break;
            hash = decodedChecksum(line.data(), line.size(), hash);
        }
        TIFFClose(tif);
    }
    if (hash != files().stored(kind, height))
        state.SkipWithError("libtiff's rows are not the picture's");
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int height = 0; height < 3; ++height)
            b->Args({kind, height});
}

BENCHMARK(OursInBands)->Apply(arguments)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffScanlines)->Apply(arguments)->Unit(benchmark::kMillisecond);

// Prints the usual table, then our time / libtiff's for each file.
class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / libtiff's scan-line loop, real and processor time (the same from 1x "
                    "to 4x: linear)\n");
        std::printf("%-12s %8s %10s %10s %8s %8s\n", "file", "rows", "ours ms", "libtiff ms", "ratio", "cpu");
        for (int kind = 0; kind < 2; ++kind)
            for (int height = 0; height < 3; ++height) {
                // Appended, not "/" + std::string&&, which sets off GCC 12's false -Wrestrict.
                std::string args = "/";
                args += std::to_string(kind);
                args += "/";
                args += std::to_string(height);
                const double ours = timeOf("OursInBands" + args), peer = timeOf("LibtiffScanlines" + args);
                const double oursCpu = cpuTimeOf("OursInBands" + args);
                const double peerCpu = cpuTimeOf("LibtiffScanlines" + args);
                std::printf("%-12s %8u %10.1f %10.1f %8.2f %8.2f\n", kKinds[kind].name, kKinds[kind].heights[height],
                            ours, peer, peer > 0 ? ours / peer : 0.0, peerCpu > 0 ? oursCpu / peerCpu : 0.0);
            }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { files(); });
}
