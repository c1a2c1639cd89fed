// PNG reading and writing beside libpng itself on one 6000 x 4000 RGB image.
//
// Reading: every row through the codec's row iterator (32-bit pixels, as the library gets
// them) beside a plain libpng loop reading the same file's rows with png_read_row.
// Writing: the image through the codec's writer, from 32-bit rows in memory, beside a
// plain libpng loop writing the same 24-bit rows with the same (default) compression.
// The source file is made once in a temporary folder that goes with the process. A table
// of time ratios (ours / libpng) closes the run.
#include "formats/raster/png/png_format_codec.h"
#include "imaging/core/files/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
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

// Rows of 24-bit or 32-bit pixels, made once and handed out in turn.
std::vector<uint8_t> bandRows(int bytesPerPixel)
{
    std::vector<uint8_t> band(size_t(kBandRows) * kWidth * size_t(bytesPerPixel));
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
                band[(size_t(y) * kWidth + size_t(x)) * size_t(bytesPerPixel) + size_t(c)] =
                    c < 3 ? sampleAt(x, y, c) : 255;
    return band;
}

// The plain libpng writing loop; false when libpng fails.
bool writeWithLibpng(const std::string& path, const std::vector<uint8_t>& band)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kHeight; ++y)
            png_write_row(png, &band[size_t(y % kBandRows) * kWidth * 3]);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/png-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        writeWithLibpng(source(), bandRows(3));
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string source() const { return m_folder + "/source.png"; }
    std::string output() const { return m_folder + "/out.png"; }

private:
    std::string m_folder;
};

Files& files()
{
    static Files made;
    return made;
}

Pixa::FileSpecifier specifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0);
}

void CodecRead(benchmark::State& state)
{
    PngFormatCodec codec;
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(specifier(files().source())));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
        if (!rows) {
            state.SkipWithError("no rows");
            return;
        }
        Pixa::DataBuffer row(rows->bytesPerRow());
        rows->start();
        for (int y = 0; y < kHeight; ++y) {
            rows->readRow(row);
            if (y + 1 < kHeight)
                rows->nextRow();
        }
        rows->finish();
        benchmark::DoNotOptimize(row.data());
    }
}

void LibpngRead(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* file = std::fopen(files().source().c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        std::vector<uint8_t> row(size_t(kWidth) * 3);
        if (file && info && !setjmp(png_jmpbuf(png))) {
            png_init_io(png, file);
            png_read_info(png, info);
            for (int y = 0; y < kHeight; ++y)
                png_read_row(png, row.data(), nullptr);
            png_read_end(png, nullptr);
        } else {
            state.SkipWithError("libpng failed");
        }
        png_destroy_read_struct(&png, &info, nullptr);
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
}

// Packed RGBA rows, as the library's write descriptor hands them to writers.
class BandIterator : public Pixa::RowIteratorInterface {
public:
    BandIterator() : m_band(bandRows(4)) {}
    int bytesPerRow() override { return kWidth * 4; }
    void readRow(Pixa::DataBuffer& row) override
    {
        std::memcpy(row.data(), &m_band[size_t(m_row % kBandRows) * kWidth * 4], size_t(kWidth) * 4);
    }
    bool nextRow() override { return ++m_row < kHeight; }
    int numRows() override { return kHeight; }
    int rowLength() override { return kWidth; }
    void start() override { m_row = 0; }
    void finish() override {}

private:
    std::vector<uint8_t> m_band;
    int m_row = 0;
};

void CodecWrite(benchmark::State& state)
{
    PngFormatCodec codec;
    BandIterator rows;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(files().output());
        state.ResumeTiming();
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
        writer->openFile(specifier(files().output()));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setDataModelType(1);
        frame->setBitsPerPixel(32);
        frame->setBitsUsed(24);
        frame->setSize(kHeight, kWidth);
        if (writer->writeFrame(frame.get(), &rows) != 1)
            state.SkipWithError("not written");
    }
}

void LibpngWrite(benchmark::State& state)
{
    const std::vector<uint8_t> band = bandRows(3);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(files().output());
        state.ResumeTiming();
        if (!writeWithLibpng(files().output(), band))
            state.SkipWithError("libpng failed");
    }
}

// The machine's other work only ever adds time: the fastest of the runs is compared.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(CodecRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibpngRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(CodecWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibpngWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / libpng's time, fastest of several runs (goal: within 1.1)\n");
        std::printf("%-8s %10s %10s %8s\n", "", "ours ms", "libpng ms", "ratio");
        row("read", "CodecRead/iterations:1/repeats:5_min", "LibpngRead/iterations:1/repeats:5_min");
        row("write", "CodecWrite/iterations:1/repeats:3_min", "LibpngWrite/iterations:1/repeats:3_min");
    }

private:
    void row(const char* name, const std::string& ours, const std::string& peer) const
    {
        const double a = timeOf(ours), b = timeOf(peer);
        std::printf("%-8s %10.1f %10.1f %8.2f\n", name, a, b, b > 0 ? a / b : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { files(); });
}
