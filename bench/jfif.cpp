// JPEG reading beside libjpeg itself on one 6000 x 4000 colour image, sampled 4:4:4 and
// 4:2:0.
//
// Every row through the codec's row iterator (32-bit pixels, as the library gets them,
// decoded with the floating-point DCT) beside a plain libjpeg loop reading the same file
// to RGB rows with jpeg_read_scanlines, once with the same floating-point DCT and once
// with libjpeg's default integer DCT, which shows what the floating-point DCT costs.
// The files are made once in a temporary folder that goes with the process. A table of
// time ratios closes the run.
#include "formats/raster/jfif/jfif_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/codec_rows.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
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

const struct {
    const char* name;
    int horizontal;  // luma sampling factors
    int vertical;
} kSamplings[] = {{"4:4:4", 1, 1}, {"4:2:0", 2, 2}};

void writeJpeg(const std::string& path, int horizontal, int vertical)
{
    std::vector<uint8_t> band(size_t(kBandRows) * kWidth * 3);
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                band[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(c)] = rampsAndNoiseAt(x, y, c);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = horizontal;
    info.comp_info[0].v_samp_factor = vertical;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < kHeight; ++y) {
        JSAMPROW row = &band[size_t(y % kBandRows) * kWidth * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/jfif-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        for (int i = 0; i < 2; ++i)
            writeJpeg(path(i), kSamplings[i].horizontal, kSamplings[i].vertical);
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(int i) const { return m_folder + "/" + std::to_string(i) + ".jpg"; }

private:
    std::string m_folder;
};

Files& files()
{
    static Files made;
    return made;
}

// Reads the file's header and starts decoding it to RGB with the DCT given.
void startRgbDecode(jpeg_decompress_struct& info, jpeg_error_mgr& errors, FILE* file, J_DCT_METHOD dct)
{
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = dct;
    jpeg_start_decompress(&info);
}

// The file's pixels as libjpeg decodes them to RGB with the floating-point DCT; empty
// when it cannot.
std::vector<uint8_t> libjpegPixels(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    startRgbDecode(info, errors, file, JDCT_FLOAT);
    std::vector<uint8_t> pixels;
    if (info.output_width == JDIMENSION(kWidth) && info.output_height == JDIMENSION(kHeight)) {
        pixels.resize(size_t(kWidth) * kHeight * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * kWidth * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return pixels;
}

void CodecRead(benchmark::State& state)
{
    JfifFormatCodec codec;
    const std::string path = files().path(int(state.range(0)));
    for (auto _ : state)
        if (readEveryRow(codec, path) != kHeight) {
            state.SkipWithError("not the picture's rows");
            return;
        }
    // Decoded with the same DCT, the rows are libjpeg's, each pixel opaque.
    const std::vector<uint8_t> pixels = libjpegPixels(path);
    if (pixels.empty() || !everyRowIs(codec, path, kHeight, size_t(kWidth) * 4, [&](int y, uint8_t* row) {
            const uint8_t* from = &pixels[size_t(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x, row += 4, from += 3) {
                std::memcpy(row, from, 3);
                row[3] = 255;
            }
        }))
        state.SkipWithError("the rows are not libjpeg's");
}

// The plain loop: range(0) the file, range(1) the DCT (JDCT_FLOAT or JDCT_ISLOW).
void LibjpegRead(benchmark::State& state)
{
    const std::string path = files().path(int(state.range(0)));
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("no file");
            return;
        }
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        startRgbDecode(info, errors, file, J_DCT_METHOD(state.range(1)));
        std::vector<uint8_t> rows(size_t(kWidth) * 3 * 4);
        JSAMPROW pointers[4] = {&rows[0], &rows[size_t(kWidth) * 3], &rows[size_t(kWidth) * 6],
                                &rows[size_t(kWidth) * 9]};
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, pointers, 4);
        const bool whole = info.output_width == JDIMENSION(kWidth) && info.output_scanline == JDIMENSION(kHeight);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(rows.data());
        if (!whole) {
            state.SkipWithError("not the picture's rows");
            return;
        }
    }
}

// The machine's other work only ever adds time: the fastest of the runs is compared.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(CodecRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(LibjpegRead)->ArgsProduct({{0, 1}, {JDCT_FLOAT, JDCT_ISLOW}})->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nfastest of several runs; ratio = our time / libjpeg's time with the same DCT (goal: within "
                    "1.1); float / integer = libjpeg's floating-point DCT against its integer DCT\n");
        std::printf("%-8s %10s %14s %14s %8s %16s\n", "", "ours ms", "libjpeg float", "libjpeg int", "ratio",
                    "float / integer");
        for (int i = 0; i < 2; ++i) {
            const std::string file = std::to_string(i);
            const double ours = timeOf("CodecRead/" + file + "/iterations:1/repeats:5_min");
            const double floating =
                timeOf("LibjpegRead/" + file + "/" + std::to_string(JDCT_FLOAT) + "/iterations:1/repeats:5_min");
            const double integer =
                timeOf("LibjpegRead/" + file + "/" + std::to_string(JDCT_ISLOW) + "/iterations:1/repeats:5_min");
            std::printf("%-8s %10.1f %14.1f %14.1f %8.2f %16.2f\n", kSamplings[i].name, ours, floating, integer,
                        floating > 0 ? ours / floating : 0.0, integer > 0 ? floating / integer : 0.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { files(); });
}
