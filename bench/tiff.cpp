// TIFF reading and writing beside libtiff on one 10000 x 10000 RGB image.
//
// Reading: every row through the codec's row iterator (32-bit pixels, as the library gets
// them) beside a plain libtiff loop over the same file (TIFFReadScanline for strips, with
// JPEGCOLORMODE_RGB for YCbCr JPEG; TIFFReadEncodedTile for tiles, each row then copied
// out of its tiles), for strips and 256-pixel tiles, uncompressed, LZW, Deflate and JPEG.
// Writing: the image through the codec's writer, from rows in memory, beside a plain
// libtiff loop writing the same rows with the same compression into the same file.
// The files are made once in a temporary folder that goes with the process. A table of
// time ratios (ours / libtiff) closes the run.
#include "formats/raster/tiff/tiff_format_codec.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/codec_rows.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 10000;
constexpr int kBandRows = 97;

// Smooth ramps with noisy squares: compressible, but not trivially.
uint8_t sampleAt(int x, int y, int c)
{
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 5 == 0 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

struct Variant {
    const char* name;
    const char* tiffcp;  // how tiffcp makes it from the uncompressed strips
};

const Variant kVariants[] = {
    {"strips-none", "-c none"},       {"strips-lzw", "-c lzw"},
    {"strips-deflate", "-c zip"},     {"strips-jpeg", "-c jpeg -r 16"},
    {"tiles-none", "-c none -t -w 256 -l 256"},  {"tiles-lzw", "-c lzw -t -w 256 -l 256"},
    {"tiles-deflate", "-c zip -t -w 256 -l 256"}, {"tiles-jpeg", "-c jpeg -t -w 256 -l 256"},
};

bool isJpeg(const Variant& variant)
{
    return std::strstr(variant.tiffcp, "jpeg") != nullptr;
}

// Rows of 24-bit RGB, made once and handed out in turn.
std::vector<uint8_t> bandRows(int bytesPerPixel)
{
    std::vector<uint8_t> band(size_t(kBandRows) * kSide * size_t(bytesPerPixel));
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
                band[(size_t(y) * kSide + size_t(x)) * size_t(bytesPerPixel) + size_t(c)] =
                    c < 3 ? sampleAt(x, y, c) : 255;
    return band;
}

class Files {
public:
    Files()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        char pattern[] = "/tmp/tiff-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        writeSource();
        for (const Variant& v : kVariants)
            std::system(("tiffcp -m 0 " + std::string(v.tiffcp) + " " + source() + " " + path(v.name)).c_str());
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string source() const { return m_folder + "/source.tif"; }
    std::string path(const std::string& name) const { return m_folder + "/" + name + ".tif"; }
    std::string output() const { return m_folder + "/out.tif"; }

private:
    void writeSource()
    {
        TIFF* tif = TIFFOpen(source().c_str(), "w");
        if (!tif)
            return;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        const std::vector<uint8_t> band = bandRows(3);
        for (int y = 0; y < kSide; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(&band[size_t(y % kBandRows) * kSide * 3]), uint32_t(y), 0);
        TIFFClose(tif);
    }

    std::string m_folder;
};

Files& files()
{
    static Files made;
    return made;
}

void CodecRead(benchmark::State& state)
{
    const std::string path = files().path(kVariants[state.range(0)].name);
    TiffFormatCodec codec;
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(
            codec.openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0)));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
        if (!rows || rows->numRows() != kSide || rows->rowLength() != kSide) {
            state.SkipWithError("not the picture's rows");
            return;
        }
        Pixa::DataBuffer row(rows->bytesPerRow());
        rows->start();
        for (int y = 0; y < kSide; ++y) {
            rows->readRow(row);
            if (y + 1 < kSide)
                rows->nextRow();
        }
        rows->finish();
        benchmark::DoNotOptimize(row.data());
    }
    // JPEG is lossy: its rows are counted only.
    if (isJpeg(kVariants[state.range(0)]))
        return;
    const std::vector<uint8_t> band = bandRows(4);
    const size_t bytes = size_t(kSide) * 4;
    if (!everyRowIs(codec, path, kSide, bytes, [&](int y, uint8_t* wanted) {
            std::memcpy(wanted, &band[size_t(y % kBandRows) * bytes], bytes);
        }))
        state.SkipWithError("the rows are not the picture's");
}

// YCbCr JPEG data as RGB, decoded by the JPEG library.
void decodeToRgb(TIFF* tif)
{
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

// Each false when libtiff fails on a row or a tile; last holds the last row read.
bool readStrips(TIFF* tif, std::vector<uint8_t>& last)
{
    decodeToRgb(tif);
    std::vector<uint8_t>& line = last;
    line.assign(size_t(TIFFScanlineSize(tif)), 0);
    bool read = true;
    for (uint32_t y = 0; y < uint32_t(kSide); ++y)
        read = TIFFReadScanline(tif, line.data(), y, 0) >= 0 && read;
    benchmark::DoNotOptimize(line.data());
    return read;
}

bool readTiles(TIFF* tif, std::vector<uint8_t>& last)
{
    decodeToRgb(tif);
    uint32_t edge = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &edge);
    const size_t tileBytes = size_t(TIFFTileSize(tif));
    const size_t across = (kSide + edge - 1) / edge;
    std::vector<uint8_t> tiles(across * tileBytes);
    std::vector<uint8_t>& row = last;
    row.assign(size_t(kSide) * 3, 0);
    bool read = true;
    for (uint32_t top = 0; top < uint32_t(kSide); top += edge) {
        for (size_t t = 0; t < across; ++t)
            read = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, uint32_t(t) * edge, top, 0, 0),
                                       &tiles[t * tileBytes], tmsize_t(tileBytes)) > 0 &&
                   read;
        for (uint32_t y = top; y < std::min(top + edge, uint32_t(kSide)); ++y)
            for (size_t t = 0; t < across; ++t) {
                const size_t x = t * edge;
                const size_t count = std::min<size_t>(edge, kSide - x) * 3;
                std::memcpy(&row[x * 3], &tiles[t * tileBytes + (y - top) * edge * 3], count);
            }
    }
    benchmark::DoNotOptimize(row.data());
    return read;
}

void LibtiffRead(benchmark::State& state)
{
    const std::string path = files().path(kVariants[state.range(0)].name);
    std::vector<uint8_t> last;
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        if (!tif) {
            state.SkipWithError("no file");
            return;
        }
        const bool read = TIFFIsTiled(tif) ? readTiles(tif, last) : readStrips(tif, last);
        TIFFClose(tif);
        if (!read) {
            state.SkipWithError("libtiff could not read the file");
            return;
        }
    }
    // The last row read, the picture's last (JPEG, lossy, only its size).
    const std::vector<uint8_t> band = bandRows(3);
    const size_t bytes = size_t(kSide) * 3;
    if (last.size() < bytes ||
        (!isJpeg(kVariants[state.range(0)]) && std::memcmp(last.data(), &band[size_t((kSide - 1) % kBandRows) * bytes], bytes) != 0))
        state.SkipWithError("libtiff's last row is not the picture's");
}

// True when the file holds the picture: its size, and each row decoded by libtiff the
// band's (JPEG is lossy: its rows are not compared).
bool tiffOfPicture(const std::string& path, bool lossless)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool same = width == uint32_t(kSide) && height == uint32_t(kSide) && samples == 3;
    if (same && lossless) {
        const std::vector<uint8_t> band = bandRows(3);
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < height && same; ++y)
            same = TIFFReadScanline(tif, line.data(), y, 0) >= 0 &&
                   std::memcmp(line.data(), &band[size_t(y % kBandRows) * kSide * 3], size_t(kSide) * 3) == 0;
    }
    TIFFClose(tif);
    return same;
}

// Packed RGBA rows, as the library's write descriptor hands them to writers.
class BandIterator : public Pixa::RowIteratorInterface {
public:
    BandIterator() : m_band(bandRows(4)) {}
    int bytesPerRow() override { return kSide * 4; }
    void readRow(Pixa::DataBuffer& row) override
    {
        std::memcpy(row.data(), &m_band[size_t(m_row % kBandRows) * kSide * 4], size_t(kSide) * 4);
    }
    bool nextRow() override { return ++m_row < kSide; }
    int numRows() override { return kSide; }
    int rowLength() override { return kSide; }
    void start() override { m_row = 0; }
    void finish() override {}

private:
    std::vector<uint8_t> m_band;
    int m_row = 0;
};

// Each compression as our writer's code and as libtiff's Compression value.
const struct {
    const char* name;
    int code;
    uint16_t compression;
} kWrites[] = {{"none", 0, COMPRESSION_NONE},
               {"lzw", 5, COMPRESSION_LZW},
               {"deflate", 9, COMPRESSION_ADOBE_DEFLATE},
               {"jpeg", 8, COMPRESSION_JPEG}};

void CodecWrite(benchmark::State& state)
{
    const auto& w = kWrites[state.range(0)];
    TiffFormatCodec codec;
    BandIterator rows;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(files().output());
        state.ResumeTiming();
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
        writer->openFile(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(files().output().c_str()), 0));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setSize(kSide, kSide);
        frame->setBitsPerPixel(32);
        frame->setBitsUsed(24);
        frame->setDataModelType(1);
        // LZW is not among the writing alternatives; a set made for reading offers it.
        frame->setProperty(TiffCompression(24, w.code, false, true, false));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> strips(frame->getPropertyByKind(4));
        if (auto* organization = dynamic_cast<TiffDataOrganization*>(strips.get())) {
            organization->setOrganization(2);
            organization->setRowsPerStrip(16);
            frame->setProperty(*organization);
        }
        if (writer->writeFrame(frame.get(), &rows) != 1)
            state.SkipWithError("not written");
        writer.reset();
    }
    if (!tiffOfPicture(files().output(), w.compression != COMPRESSION_JPEG))
        state.SkipWithError("the file does not hold the picture");
}

// The same rows written by a plain libtiff loop, in this process, into the same file:
// the fields our writer sets, then a scanline a row.
void LibtiffWrite(benchmark::State& state)
{
    const auto& w = kWrites[state.range(0)];
    const std::vector<uint8_t> band = bandRows(3);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(files().output());
        state.ResumeTiming();
        TIFF* tif = TIFFOpen(files().output().c_str(), "w");
        if (!tif) {
            state.SkipWithError("libtiff could not open the output");
            return;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, w.compression);
        // As our writer does: JPEG data in one strip, the others in strips of 16 rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, w.compression == COMPRESSION_JPEG ? uint32_t(kSide) : 16u);
        bool ok = true;
        for (int y = 0; y < kSide && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(&band[size_t(y % kBandRows) * kSide * 3]), uint32_t(y),
                                   0) >= 0;
        TIFFClose(tif);
        if (!ok) {
            state.SkipWithError("libtiff could not write");
            return;
        }
    }
    if (!tiffOfPicture(files().output(), w.compression != COMPRESSION_JPEG))
        state.SkipWithError("the file does not hold the picture");
}

// The machine's other work only ever adds time: the fastest of five runs is compared.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(CodecRead)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibtiffRead)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(CodecWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibtiffWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

// Prints the usual table, then our time / the peer's time per file and compression.
class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time, fastest of several runs (goal: reading within 1.1)\n");
        std::printf("%-16s %10s %10s %8s\n", "read", "ours ms", "libtiff ms", "ratio");
        for (int i = 0; i < 8; ++i)
            row(kVariants[i].name, "CodecRead/" + std::to_string(i) + "/iterations:1/repeats:5_min",
                "LibtiffRead/" + std::to_string(i) + "/iterations:1/repeats:5_min");
        std::printf("%-16s %10s %10s %8s\n", "write strips", "ours ms", "libtiff ms", "ratio");
        for (int i = 0; i < 4; ++i)
            row(kWrites[i].name, "CodecWrite/" + std::to_string(i) + "/iterations:1/repeats:3_min",
                "LibtiffWrite/" + std::to_string(i) + "/iterations:1/repeats:3_min");
    }

private:
    void row(const char* name, const std::string& ours, const std::string& peer) const
    {
        const double a = timeOf(ours), b = timeOf(peer);
        std::printf("%-16s %10.1f %10.1f %8.2f\n", name, a, b, b > 0 ? a / b : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { files(); });
}
