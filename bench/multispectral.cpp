// A multispectral set of nine 8000 x 8000 8-bit GeoTIFF bands (strips; uncompressed and
// LZW) through the multispectral codec: opening the set (offering every file to a file
// set and opening it through its finder), then every row of every frame, beside a plain
// libtiff TIFFReadScanline loop over the same files in the same run. A table of ratios
// (ours / libtiff) closes the run.
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr int kBands = 9;
const char* const kVariants[] = {"none", "lzw"};

// Row y of every band: a smooth ramp with noise, so LZW has something to do.
void planeRow(int y, uint8_t* row)
{
    // The ramp climbs by one every 64 pixels, up to (7999 + 7999) / 64 = 249. The top three bits
    // of the 32-bit product, which wraps by design, add 0 to 7. The cast keeps the sum modulo 256.
    for (int x = 0; x < kSide; ++x)
        row[x] = uint8_t((x + y) / 64 + ((uint32_t(x * 2654435761u) ^ uint32_t(y)) >> 29));
}

// Makes the band files in a temporary folder of its own and removes them when destroyed. All bands
// hold the same pixels, so planeRow is the reference for each of them.
class Files {
public:
    Files()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/vexi-ms-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        m_ok = writePlain(path("plain.tif"));
        for (const char* variant : kVariants) {
            const std::string first = band(variant, 0);
            // The && skips gdal_translate once an earlier step has failed. The corners span 240000
            // m each way in UTM zone 17N, so 8000 pixels make 30 m each.
            m_ok = m_ok && std::system(("gdal_translate -q -co COMPRESS=" + std::string(variant) +
                                        " -a_srs EPSG:32617 -a_ullr 500000 4400000 740000 4160000 " +
                                        path("plain.tif") + " " + first)
                                           .c_str()) == 0;
            // Only band 0 is encoded; the other eight are byte copies of it, which saves eight
            // conversions per variant.
            for (int k = 1; k < kBands && m_ok; ++k)
                std::filesystem::copy_file(first, band(variant, k));
        }
        std::filesystem::remove(path("plain.tif"));
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    // Counting from 10 keeps the number at two digits, band10 to band18, so name order is also
    // band order.
    std::string band(const char* variant, int k) const
    {
        return path(std::string(variant) + "_band" + std::to_string(10 + k) + ".tif");
    }
    bool ok() const { return m_ok; }

private:
    bool writePlain(const std::string& file)
    {
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        if (!tif)
            return false;
        // libtiff needs the layout tags before the first scanline is written.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<uint8_t> row(kSide);
        bool ok = true;
        for (int y = 0; y < kSide && ok; ++y) {
            planeRow(y, row.data());
            // A failed row ends the loop, but TIFFClose still runs and the failure reaches m_ok.
            ok = TIFFWriteScanline(tif, row.data(), uint32_t(y)) == 1;
        }
        TIFFClose(tif);
        return ok;
    }

    std::string m_folder;
    bool m_ok = false;
};

Files& files()
{
    // Built on the first call, shared by all benchmarks, and destroyed at program exit, which
    // deletes the folder.
    static Files made;
    return made;
}

Pixa::FileSpecifier specifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0);
}

// Member order matters: destruction runs in reverse, so the file goes before the finder it was
// opened with, and the finder before the set it points to.
struct OpenSet {
    std::unique_ptr<MultispectralFileSet> set;
    std::unique_ptr<MultispectralFindFile> finder;
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
};

OpenSet openSet(const char* variant)
{
    // The codec is not owned here; RatioReporter::Finalize releases it after the runs.
    MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    OpenSet open;
    open.set.reset(codec->createFileSet());
    for (int k = 0; k < kBands; ++k)
        open.set->addFileToSet(specifier(files().band(variant, k)));
    open.finder = std::make_unique<MultispectralFindFile>(open.set.get(), nullptr);
    // Only the set's first file is opened directly; the finder is handed over so that the codec
    // can reach the other bands.
    open.file.reset(codec->openForRead(*open.set->getFile(0), open.finder.get()));
    return open;
}

void MsOpenSet(benchmark::State& state)
{
    const char* variant = kVariants[state.range(0)];
    for (auto _ : state) {
        // The set is a local of the loop body, so the time covers closing it as well as opening
        // it.
        OpenSet open = openSet(variant);
        if (!open.file || open.file->numFrames() != kBands) {
            state.SkipWithError("the set did not open");
            return;
        }
    }
}

void MsCodecRows(benchmark::State& state)
{
    const char* variant = kVariants[state.range(0)];
    for (auto _ : state) {
        // Opening is left out here because MsOpenSet measures it. Opening each frame and closing
        // the set still count.
        state.PauseTiming();
        OpenSet open = openSet(variant);
        state.ResumeTiming();
        for (int band = 0; band < kBands; ++band) {
            std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(open.file ? open.file->openFrame(band) : nullptr);
            if (readEveryRow(frame.get()) != kSide) {
                state.SkipWithError("no rows");
                return;
            }
        }
    }
    // Once more, untimed: every band's rows are the plane's.
    OpenSet open = openSet(variant);
    // The timed loop checks only the row count, so that comparing pixels does not add to the
    // measured time.
    for (int band = 0; band < kBands; ++band) {
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(open.file ? open.file->openFrame(band) : nullptr);
        if (!everyRowIs(frame.get(), kSide, kSide, planeRow)) {
            state.SkipWithError("a band's rows are not the plane's");
            return;
        }
    }
}

void LibtiffRows(benchmark::State& state)
{
    const char* variant = kVariants[state.range(0)];
    std::vector<uint8_t> row(kSide);
    for (auto _ : state) {
        for (int band = 0; band < kBands; ++band) {
            // Unlike MsCodecRows, the time here includes opening each file.
            TIFF* tif = TIFFOpen(files().band(variant, band).c_str(), "r");
            if (!tif) {
                state.SkipWithError("libtiff did not open a band");
                return;
            }
            bool read = true;
            // A failed row leaves read false for good, while the loop goes on to the end; the file
            // is closed before the result is examined.
            for (uint32_t y = 0; y < uint32_t(kSide); ++y)
                read = TIFFReadScanline(tif, row.data(), y) >= 0 && read;
            TIFFClose(tif);
            benchmark::DoNotOptimize(row.data());
            if (!read) {
                state.SkipWithError("libtiff could not read a band");
                return;
            }
        }
    }
    // The last row read, the plane's last.
    std::vector<uint8_t> last(kSide);
    // The buffer is reused throughout, so it now holds row 7999 of the ninth band.
    planeRow(kSide - 1, last.data());
    if (row != last)
        state.SkipWithError("libtiff's last row is not the plane's");
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// The range 0 to 1 indexes kVariants. Each repetition is a single pass, and "min" keeps the
// fastest of the three.
BENCHMARK(MsOpenSet)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(MsCodecRows)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibtiffRows)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our rows' time / libtiff's, fastest of three runs (goal: within 1.1)\n");
        std::printf("%-10s %12s %12s %12s %8s\n", "bands", "open ms", "rows ms", "libtiff ms", "ratio");
        for (int i = 0; i < 2; ++i) {
            // Appended piece by piece: GCC 12 -O3 takes a prefixed temporary for an overlapping copy.
            std::string n = "/";
            // Builds, for example, "MsOpenSet/0/iterations:1/repeats:3_min". This must match the
            // registrations above: changing their iterations, repetitions or statistic name means
            // changing it too.
            n += std::to_string(i);
            n += "/iterations:1/repeats:3_min";
            const double open = timeOf("MsOpenSet" + n);
            const double ours = timeOf("MsCodecRows" + n);
            const double plain = timeOf("LibtiffRows" + n);
            // A ratio below 1 means our rows were faster: 900 ms against 1000 ms prints 0.90.
            // Without a libtiff time it prints 0.00 instead of dividing by zero.
            std::printf("%-10s %12.1f %12.1f %12.1f %8.2f\n", kVariants[i], open, ours, plain,
                        plain > 0 ? ours / plain : 0.0);
        }
        // Comes last, when no OpenSet is left, since each one is local to a benchmark function.
        releaseMultispectralCodec(-1);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] {
        // This call makes the files. A failure is only printed here; the benchmarks report
        // unusable bands themselves through SkipWithError.
        if (!files().ok())
            std::fprintf(stderr, "the bands could not be made (GDAL is needed)\n");
    });
}
