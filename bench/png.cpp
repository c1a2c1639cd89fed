// PNG reading and writing beside libpng itself on one 6000 x 4000 RGB image.
//
// Reading: every row through the codec's row iterator (32-bit pixels, as the library gets
// them) beside a plain libpng loop reading the same file's rows with png_read_row.
// Writing: the image through the codec's writer, from 32-bit rows in memory, beside a
// plain libpng loop writing the same 24-bit rows with the same (default) compression.
// The source file is made once in a temporary folder that goes with the process. A table
// of time ratios (ours / libpng) closes the run.
#include "formats/raster/png/png_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/codec_rows.h"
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

// Rows of 24-bit or 32-bit pixels, made once and handed out in turn.
std::vector<uint8_t> bandRows(int bytesPerPixel)
{
    std::vector<uint8_t> band(size_t(kBandRows) * kWidth * size_t(bytesPerPixel));
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
                band[(size_t(y) * kWidth + size_t(x)) * size_t(bytesPerPixel) + size_t(c)] =
                    c < 3 ? rampsAndNoiseAt(x, y, c) : 255;
    return band;
}

// The plain libpng writing loop over created structures; false when libpng fails.
bool writeRows(png_structp png, png_infop info, FILE* file, const uint8_t* band)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, band + size_t(y % kBandRows) * kWidth * 3);
    png_write_end(png, nullptr);
    return true;
}

bool writeWithLibpng(const std::string& path, const std::vector<uint8_t>& band)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && writeRows(png, info, file, band.data());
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
    for (auto _ : state)
        if (readEveryRow(codec, files().source()) != kHeight) {
            state.SkipWithError("not the picture's rows");
            return;
        }
    const std::vector<uint8_t> band = bandRows(4);
    const size_t bytes = size_t(kWidth) * 4;
    if (!everyRowIs(codec, files().source(), kHeight, bytes, [&](int y, uint8_t* row) {
            std::memcpy(row, &band[size_t(y % kBandRows) * bytes], bytes);
        }))
        state.SkipWithError("the rows are not the picture's");
}

// The plain libpng reading loop over created structures; false when libpng fails.
bool readRows(png_structp png, png_infop info, FILE* file, uint8_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != png_uint_32(kWidth) || png_get_image_height(png, info) != png_uint_32(kHeight))
        return false;
    for (int y = 0; y < kHeight; ++y)
        png_read_row(png, row, nullptr);
    png_read_end(png, nullptr);
    return true;
}

void LibpngRead(benchmark::State& state)
{
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        FILE* file = std::fopen(files().source().c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!file || !info || !readRows(png, info, file, row.data()))
            state.SkipWithError("libpng failed");
        png_destroy_read_struct(&png, &info, nullptr);
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
    // The last row read, the picture's last.
    const std::vector<uint8_t> band = bandRows(3);
    if (!state.error_occurred() &&
        std::memcmp(row.data(), &band[size_t((kHeight - 1) % kBandRows) * kWidth * 3], row.size()) != 0)
        state.SkipWithError("libpng's last row is not the picture's");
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

// The rows libpng decodes from the file against the band's, alpha stripped; false when
// libpng fails or a row differs.
bool rowsMatch(png_structp png, png_infop info, FILE* file, const uint8_t* band, uint8_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_strip_alpha(png);
    if (png_get_image_width(png, info) != png_uint_32(kWidth) || png_get_image_height(png, info) != png_uint_32(kHeight))
        return false;
    for (int y = 0; y < kHeight; ++y) {
        png_read_row(png, row, nullptr);
        if (std::memcmp(row, band + size_t(y % kBandRows) * kWidth * 3, size_t(kWidth) * 3) != 0)
            return false;
    }
    return true;
}

// True when the file holds the picture, whether written as RGBA or RGB.
bool pngOfPicture(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const std::vector<uint8_t> band = bandRows(3);
    std::vector<uint8_t> row(size_t(kWidth) * 4);
    const bool same = file && info && rowsMatch(png, info, file, band.data(), row.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (file)
        std::fclose(file);
    return same;
}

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
    if (!pngOfPicture(files().output()))
        state.SkipWithError("the file does not hold the picture");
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
    if (!pngOfPicture(files().output()))
        state.SkipWithError("the file does not hold the picture");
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
