// The MrSID kit's pixel transformers beside OpenCV (convertTo, cvtColor, transform) and a
// plain loop of the same formula, on 4096x4096 images and on one 128x128 tile:
// 16-bit RGB to 8-bit, RGB to Gray, float YIQ to RGB and CMYK to RGB, and apart from
// them the destination-table path (nearest of 256 entries per pixel). A table of
// Mpx/s ratios (transformer / peer) closes the run.
#include "mrsid/kit/cmyk_lab.h"
#include "mrsid/kit/transformer_registry.h"

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

// The generator starts from the same seed on each call, so two calls with the same type, count and
// top give the same samples. The kit's run and the plain loop each make their own input this way
// and still work on equal pixels; a seed or top changed on one side alone breaks the byte
// comparison. The range excludes top and the cast truncates, so a top of 255 gives bytes of 0 to
// 254.
template <typename T>
std::vector<T> randomSamples(std::size_t count, double top)
{
    std::vector<T> samples(count);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0, top);
    for (auto& v : samples)
        v = T(d(rng));
    return samples;
}

// Items are pixels, not samples, so the items per second read as pixels per second. At side 4096
// one iteration counts 16,777,216; the product is taken in 64 bits because many iterations would
// overflow 32.
void setPixels(benchmark::State& state, int64_t side)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The kit's output of each job and size, which the plain loop of the same formula must
// match byte for byte: both compute the same floats and doubles, and ties of nearest
// entries go to the lower index in both.
std::map<std::string, std::vector<uint8_t>>& kitOutputs()
{
    static std::map<std::string, std::vector<uint8_t>> byJob;
    return byJob;
}

// The key joins job and side, as in "Rgb16To8/4096", so the outputs of one job at two sizes are
// kept apart.
std::string jobKey(const char* job, int32_t side)
{
    return std::string(job) + "/" + std::to_string(side);
}

// Runs after the timed loop, on the output of the last iteration. It needs the kit's run of the
// same job and size to have come first; when a filter leaves that run out, there is nothing to
// compare and the plain loop is still timed.
void checkAgainstKit(benchmark::State& state, const char* job, const std::vector<uint8_t>& output)
{
    const auto found = kitOutputs().find(jobKey(job, int32_t(state.range(0))));
    if (found == kitOutputs().end())
        return;
    // Sizes are compared first because the loop below indexes both vectors by the positions of
    // output.
    if (found->second.size() != output.size()) {
        state.SkipWithError("the kit's output is not the plain loop's size");
        return;
    }
    std::size_t apart = 0;
    for (std::size_t i = 0; i < output.size(); ++i)
        apart += output[i] != found->second[i];
    if (apart > 0)
        state.SkipWithError("the kit's pixels are not the plain formula's");
}

// OpenCV keeps its destination unless the conversion asks for another shape.
void checkShape(benchmark::State& state, const cv::Mat& destination, int type)
{
    if (destination.rows != state.range(0) || destination.cols != state.range(0) || destination.type() != type)
        state.SkipWithError("OpenCV's result is not the source's shape");
}

PixelProperties propertiesOf(int32_t code, int32_t dataType)
{
    return PixelProperties(0, ColorSpace(code), dataType);
}

// S must be the memory type that fromType names: the samples are made as S and handed over as a
// bare pointer, with row bytes counted from sizeof(S). With a table, the destination is one index
// per pixel instead of colour samples.
template <typename S>
void runTransformer(benchmark::State& state, const char* job, int32_t from, int32_t fromType, int32_t to,
                    const LookupTable* table = nullptr)
{
    TransformerRegistry::registerDefaults();
    const int32_t side = int32_t(state.range(0));
    PixelProperties source = propertiesOf(from, fromType);
    // Float samples of 0 to 256, as 8-bit images decode to: a scale of 1.
    if (fromType == kFloat32)
        source.setBitsPerSample(8);
    PixelProperties destination = propertiesOf(to, kUint8);
    const int32_t inSamples = source.getNumSamples();
    int32_t outSamples = destination.getNumSamples();
    // outSamples was read before the table was considered, so both it and the properties are set
    // to 1. A 512x512 image then takes 262,144 output bytes, not the 786,432 of RGB.
    if (table) {
        destination.setNumSamples(1);
        outSamples = 1;
    }
    // These tops must stay equal to those in the BM_Plain functions (65535 for 16-bit, 200 for
    // YIQ, 255 otherwise), or the two sides work on different pixels.
    const auto input = randomSamples<S>(std::size_t(side) * side * inSamples, fromType == kUint16 ? 65535 : from == kYIQ ? 200 : 255);
    std::vector<uint8_t> output(std::size_t(side) * side * outSamples);
    std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(destination, source));
    // Rows are packed without padding: 4096 pixels of 16-bit RGB make 4096 * 3 * 2 = 24,576 bytes.
    // Both buffers are declared before t, so they outlive it.
    t->setSource(input.data(), Dimensions(side, side), side * inSamples * int32_t(sizeof(S)), source);
    t->setDestination(output.data(), Dimensions(side, side), side * outSamples, destination);
    if (table)
        t->setDestinationLookupTable(*table);
    for (auto _ : state) {
        t->transform();
        benchmark::DoNotOptimize(output.data());
    }
    // Copied outside the timed loop. The library may call this function several times while it
    // settles the iteration count; each call stores the same key again.
    kitOutputs()[jobKey(job, side)] = output;
    setPixels(state, side);
}

// The job names here must match those given to checkAgainstKit, and the part after BM_Kit_ must
// match the names in RatioReporter.
void BM_Kit_Rgb16To8(benchmark::State& state) { runTransformer<uint16_t>(state, "Rgb16To8", kRGB, kUint16, kRGB); }
void BM_Kit_RgbToGray(benchmark::State& state) { runTransformer<uint8_t>(state, "RgbToGray", kRGB, kUint8, kGrayscale); }
void BM_Kit_FloatYiqToRgb(benchmark::State& state) { runTransformer<float>(state, "FloatYiqToRgb", kYIQ, kFloat32, kRGB); }
void BM_Kit_CmykToRgb(benchmark::State& state) { runTransformer<uint8_t>(state, "CmykToRgb", kCMYK, kUint8, kRGB); }

void BM_Kit_RgbToTable(benchmark::State& state)
{
    // BM_Plain_RgbToTable makes its entries with this same call, so both search the same 256
    // colours.
    const auto entries = randomSamples<uint8_t>(256 * 3, 255);
    const LookupTable table(ColorSpace(kRGB), 256, kUint8, entries.data());
    runTransformer<uint8_t>(state, "RgbToTable", kRGB, kUint8, kRGB, &table);
}

// Plain loops of the same formulas.
void BM_Plain_Rgb16To8(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const auto input = randomSamples<uint16_t>(std::size_t(side) * side * 3, 65535);
    std::vector<uint8_t> output(input.size());
    // The scale is 1/256, exact in float, and the cast truncates: 40000 gives 156.25 and is stored
    // as 156, 65535 gives 255.996 and is stored as 255.
    const float scale = 256.0f / 65536.0f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < input.size(); ++i)
            output[i] = uint8_t(std::min(int32_t(float(input[i]) * scale), 255));
        benchmark::DoNotOptimize(output.data());
    }
    checkAgainstKit(state, "Rgb16To8", output);
    setPixels(state, side);
}

void BM_Plain_RgbToGray(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const auto input = randomSamples<uint8_t>(std::size_t(side) * side * 3, 255);
    std::vector<uint8_t> output(std::size_t(side) * side);
    for (auto _ : state) {
        // The sum is taken in double and truncated, not rounded: (100, 51, 200) gives 30 + 30.6 +
        // 20 = 80.6, stored as 80. The weights add up to 1, so no clamp is needed.
        for (std::size_t p = 0; p < output.size(); ++p)
            output[p] = uint8_t(int32_t(0.3 * input[p * 3] + 0.6 * input[p * 3 + 1] + 0.1 * input[p * 3 + 2]));
        benchmark::DoNotOptimize(output.data());
    }
    checkAgainstKit(state, "RgbToGray", output);
    setPixels(state, side);
}

void BM_Plain_FloatYiqToRgb(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const auto input = randomSamples<float>(std::size_t(side) * side * 3, 200);
    std::vector<uint8_t> output(input.size());
    const float scale = 256.0f / 256.0f;
    // Clamps before the cast, since converting a float outside the range of uint8_t is undefined.
    // The 0.5 added by the callers turns truncation into rounding to nearest.
    auto store = [&](float v) { return v > 255 ? uint8_t(255) : v < 0 ? uint8_t(0) : uint8_t(v); };
    for (auto _ : state) {
        for (std::size_t p = 0; p < output.size(); p += 3) {
            const float y = input[p], i = input[p + 1], q = input[p + 2];
            // For (100, 10, 20) red is 9.452 + 12.654 + 100 = 122.107, with 0.5 added 122.607,
            // stored as 122. Keep the order of the float terms: another grouping can round
            // differently and fail the byte comparison.
            output[p] = store((0.94521606f * i + 0.63271606f * q + y) * scale + 0.5f);
            output[p + 1] = store((-0.28935185f * i - 0.6018519f * q + y) * scale + 0.5f);
            output[p + 2] = store((-1.099537f * i + 1.712963f * q + y) * scale + 0.5f);
        }
        benchmark::DoNotOptimize(output.data());
    }
    checkAgainstKit(state, "FloatYiqToRgb", output);
    setPixels(state, side);
}

void BM_Plain_CmykToRgb(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const auto input = randomSamples<uint8_t>(std::size_t(side) * side * 4, 255);
    std::vector<uint8_t> output(std::size_t(side) * side * 3);
    for (auto _ : state) {
        for (std::size_t p = 0; p < std::size_t(side) * side; ++p) {
            uint8_t L, a, b;
            // The colour passes through Lab rounded to bytes, so the two steps cannot be merged
            // into one without changing results. The cast below keeps only the low 8 bits and
            // relies on labToRgb answering 0 to 255.
            cmykToLab(input[p * 4], input[p * 4 + 1], input[p * 4 + 2], input[p * 4 + 3], L, a, b);
            int32_t rgb[3];
            labToRgb(L, a, b, rgb[0], rgb[1], rgb[2]);
            for (int32_t n = 0; n < 3; ++n)
                output[p * 3 + std::size_t(n)] = uint8_t(rgb[n]);
        }
        benchmark::DoNotOptimize(output.data());
    }
    checkAgainstKit(state, "CmykToRgb", output);
    setPixels(state, side);
}

void BM_Plain_RgbToTable(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const auto input = randomSamples<uint8_t>(std::size_t(side) * side * 3, 255);
    const auto entries = randomSamples<uint8_t>(256 * 3, 255);
    std::vector<uint8_t> output(std::size_t(side) * side);
    for (auto _ : state) {
        for (std::size_t p = 0; p < output.size(); ++p) {
            // The largest possible distance is 3 * 255 * 255 = 195,075, so the sums fit in 32 bits
            // and entry 0 always replaces the starting value.
            int32_t best = 0, bestDistance = INT32_MAX;
            for (int32_t e = 0; e < 256; ++e) {
                int32_t distance = 0;
                for (int32_t k = 0; k < 3; ++k) {
                    const int32_t d = int32_t(input[p * 3 + std::size_t(k)]) - entries[std::size_t(e * 3 + k)];
                    distance += d * d;
                }
                // The strict comparison keeps the lower index on a tie; with <= the last of equal
                // entries would win.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = e;
                }
            }
            output[p] = uint8_t(best);
        }
        benchmark::DoNotOptimize(output.data());
    }
    checkAgainstKit(state, "RgbToTable", output);
    setPixels(state, side);
}

// OpenCV on one thread.
void BM_OpenCV_Rgb16To8(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int32_t side = int32_t(state.range(0));
    auto input = randomSamples<uint16_t>(std::size_t(side) * side * 3, 65535);
    // The Mat wraps input's memory without copying it, so input must outlive it; the constructor
    // takes a non-const pointer, which is why input is not const.
    const cv::Mat source(side, side, CV_16UC3, input.data());
    cv::Mat destination(side, side, CV_8UC3);
    for (auto _ : state) {
        // convertTo rounds where the plain loop truncates: 400 / 256 = 1.5625 becomes 2 here and 1
        // there. So only the shape of OpenCV's result is checked, not its pixels.
        source.convertTo(destination, CV_8U, 1.0 / 256.0);
        benchmark::DoNotOptimize(destination.data);
    }
    checkShape(state, destination, CV_8UC3);
    setPixels(state, side);
}

void BM_OpenCV_RgbToGray(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int32_t side = int32_t(state.range(0));
    auto input = randomSamples<uint8_t>(std::size_t(side) * side * 3, 255);
    const cv::Mat source(side, side, CV_8UC3, input.data());
    cv::Mat destination(side, side, CV_8UC1);
    for (auto _ : state) {
        // OpenCV weighs with 0.299, 0.587 and 0.114, so its grays differ slightly from the kit's
        // formula.
        cv::cvtColor(source, destination, cv::COLOR_RGB2GRAY);
        benchmark::DoNotOptimize(destination.data);
    }
    checkShape(state, destination, CV_8UC1);
    setPixels(state, side);
}

void BM_OpenCV_FloatYiqToRgb(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int32_t side = int32_t(state.range(0));
    auto input = randomSamples<float>(std::size_t(side) * side * 3, 200);
    const cv::Mat source(side, side, CV_32FC3, input.data());
    const cv::Matx33f m(1, 0.94521606f, 0.63271606f, 1, -0.28935185f, -0.6018519f, 1, -1.099537f, 1.712963f);
    cv::Mat rgb(side, side, CV_32FC3), destination(side, side, CV_8UC3);
    for (auto _ : state) {
        cv::transform(source, rgb, m);
        // transform keeps the source's float depth, so a second pass makes the bytes; it rounds
        // and saturates, as store does in the plain loop. Both passes are timed.
        rgb.convertTo(destination, CV_8U);
        benchmark::DoNotOptimize(destination.data);
    }
    checkShape(state, destination, CV_8UC3);
    setPixels(state, side);
}

// CMYK has no OpenCV conversion; its peer is the Lab step, Lab to RGB.
void BM_OpenCV_CmykToRgb(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int32_t side = int32_t(state.range(0));
    auto input = randomSamples<uint8_t>(std::size_t(side) * side * 3, 255);
    const cv::Mat source(side, side, CV_8UC3, input.data());
    cv::Mat destination(side, side, CV_8UC3);
    for (auto _ : state) {
        // The random bytes are read as 8-bit Lab, three samples per pixel against CMYK's four.
        cv::cvtColor(source, destination, cv::COLOR_Lab2RGB);
        benchmark::DoNotOptimize(destination.data);
    }
    checkShape(state, destination, CV_8UC3);
    setPixels(state, side);
}

#define SIZES ->Arg(4096)->Arg(128)->Unit(benchmark::kMicrosecond)
// Within each job the kit is registered before the plain loop, which compares its output with the
// one the kit left.
BENCHMARK(BM_Kit_Rgb16To8) SIZES;
BENCHMARK(BM_Plain_Rgb16To8) SIZES;
BENCHMARK(BM_OpenCV_Rgb16To8) SIZES;
BENCHMARK(BM_Kit_RgbToGray) SIZES;
BENCHMARK(BM_Plain_RgbToGray) SIZES;
BENCHMARK(BM_OpenCV_RgbToGray) SIZES;
BENCHMARK(BM_Kit_FloatYiqToRgb) SIZES;
BENCHMARK(BM_Plain_FloatYiqToRgb) SIZES;
BENCHMARK(BM_OpenCV_FloatYiqToRgb) SIZES;
BENCHMARK(BM_Kit_CmykToRgb) SIZES;
BENCHMARK(BM_Plain_CmykToRgb) SIZES;
BENCHMARK(BM_OpenCV_CmykToRgb) SIZES;
// Each pixel is measured against 256 entries: 67 million distances per iteration at side 512,
// where 4096 would take 4.3 billion.
BENCHMARK(BM_Kit_RgbToTable)->Arg(512)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_RgbToTable)->Arg(512)->Arg(128)->Unit(benchmark::kMicrosecond);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %s\n", "transformer", "time ratio: / plain loop, / OpenCV");
        const char* names[] = {"Rgb16To8", "RgbToGray", "FloatYiqToRgb", "CmykToRgb", "RgbToTable"};
        for (const char* name : names)
            for (const char* size : {"4096", "512", "128"}) {
                // Rebuilds the names the library gives runs with a single argument, such as
                // BM_Kit_Rgb16To8/4096. Options that add to a run's name, such as a fixed
                // iteration count, would make the lookup miss.
                const std::string suffix = std::string(name) + "/" + size;
                const double kit = timeOf("BM_Kit_" + suffix);
                const double plain = timeOf("BM_Plain_" + suffix);
                const double peer = timeOf("BM_OpenCV_" + suffix);
                // The sizes are the union over all jobs, so pairs that never ran, such as
                // RgbToTable/4096, print no row. Below 1 the kit is faster: 2 ms against 4 ms
                // prints 0.50. Without an OpenCV time, as for RgbToTable, a dash stands in its
                // column.
                if (kit > 0 && plain > 0)
                    std::printf("%-34s %.2f, %s\n", suffix.c_str(), kit / plain,
                                peer > 0 ? std::to_string(kit / peer).c_str() : "-");
            }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
