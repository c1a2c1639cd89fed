// Tone adjustments beside libvips on the same 8000 x 8000 RGB image, both in this process
// and in memory, libvips on one thread: brightness and contrast (two colour-adjustment
// filters against vips_linear1), gamma (a gamma adjuster against vips_gamma) and
// equalisation (counting the three histograms, then an Equalize filter per channel,
// against vips_hist_equal). libvips's result is summed by vips_avg so that every pixel is
// made; ours is pulled row by row and a byte of each row summed. Mpx/s counts the pixels
// of the image. A table of time ratios (ours / libvips) closes the run.
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/internal/equalize.h"
#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/color_adjust.h"

#include "bench/band_rows.h"
#include "bench/ratio_reporter.h"
#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kSide = 8000;
// The image repeats a band of distinct rows: smooth shading with grain, like a photograph.
constexpr int kBandRows = 89;

uint8_t toneAt(int x, int y, int c)
{
    uint32_t h = uint32_t(x * 3 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    const int shade = (x / 40 + y * 2 + c * 30) % 200 + 20;
    return uint8_t(shade + int(h % 21) - 10);
}

class ToneRows : public BandRows {
public:
    ToneRows() : BandRows(kSide, kSide, kBandRows, toneAt, 32) {}
};

double megapixels()
{
    return double(kSide) * kSide / 1e6;
}

// Pulls every row; the number of rows.
int drain(RowProviderInterface& chain)
{
    DataBuffer row(chain.bytesPerRow());
    uint64_t sum = 0;
    int rows = 0;
    for (; chain.rowsRemaining() > 0; ++rows) {
        chain.getNextRow(row);
        sum += row.data()[kSide];
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

enum Job { kBrightnessContrast = 0, kGamma = 1, kEqualize = 2 };
const char* const kJobNames[] = {"brightness+contrast", "gamma", "equalise"};

RowProviderInterface* ourChain(int job)
{
    if (job == kBrightnessContrast) {
        PixaFilters::BrightnessAdjuster brightness;
        brightness.setBrightness(3, -20);
        PixaFilters::ContrastAdjuster contrast;
        contrast.setContrast(3, 20.0);
        return new PixaFilters::ColorAdjustFilter(new PixaFilters::ColorAdjustFilter(new ToneRows, brightness), contrast);
    }
    if (job == kGamma) {
        InternalFilters::GammaAdjuster gamma;
        gamma.setGamma(2.2);
        return new PixaFilters::ColorAdjustFilter(new ToneRows, gamma);
    }
    // Equalisation counts the histograms first, as libvips does.
    unsigned int histograms[3][256] = {};
    ToneRows counted;
    DataBuffer row(counted.rowBytes());
    while (counted.rowsRemaining() > 0) {
        counted.getNextRow(row);
        const uint8_t* pixel = row.data();
        for (int x = 0; x < kSide; ++x, pixel += 4) {
            ++histograms[0][pixel[0]];
            ++histograms[1][pixel[1]];
            ++histograms[2][pixel[2]];
        }
    }
    RowProviderInterface* chain = new ToneRows;
    for (int c = 0; c < 3; ++c)
        chain = new InternalFilters::Equalize(chain, c, 256, histograms[c]);
    return chain;
}

void Ours(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<RowProviderInterface> chain(ourChain(int(state.range(0))));
        if (drain(*chain) != kSide || chain->size().width != kSide) {
            state.SkipWithError("not the picture's size");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels() * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The image as libvips holds it: 3-band 8-bit pixels in memory, made once.
VipsImage* vipsSource()
{
    static std::vector<uint8_t> rgb;
    static VipsImage* image = nullptr;
    if (!image) {
        rgb.resize(size_t(kSide) * kSide * 3);
        ToneRows rows;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                std::memcpy(&rgb[(size_t(y) * kSide + x) * 3], rows.row(y) + 4 * size_t(x), 3);
        image = vips_image_new_from_memory(rgb.data(), rgb.size(), kSide, kSide, 3, VIPS_FORMAT_UCHAR);
    }
    return image;
}

void Vips(benchmark::State& state)
{
    VipsImage* in = vipsSource();
    if (!in) {
        state.SkipWithError("libvips could not wrap the pixels");
        return;
    }
    for (auto _ : state) {
        VipsImage* out = nullptr;
        int failed = 0;
        switch (state.range(0)) {
        case kBrightnessContrast: failed = vips_linear1(in, &out, 1.2, -45.0, "uchar", TRUE, nullptr); break;
        case kGamma: failed = vips_gamma(in, &out, "exponent", 1 / 2.2, nullptr); break;
        default: failed = vips_hist_equal(in, &out, nullptr); break;
        }
        double average = 0;
        failed = failed || vips_avg(out, &average, nullptr) || vips_image_get_width(out) != kSide ||
                 vips_image_get_height(out) != kSide;
        if (out)
            g_object_unref(out);
        if (failed) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        benchmark::DoNotOptimize(average);
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels() * double(state.iterations()), benchmark::Counter::kIsRate);
}

// libvips works in a thread of its own even on one thread: process CPU time counts both.
BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(Vips)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// Prints the usual table, then our time / libvips's for every job, in real time and in
// process CPU time (the fairer figure on a busy machine, where threads wait their turn).
class RatioReporter : public TimeKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                m_cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nlibvips on one thread, in this process; ratio = our time / libvips time\n");
        std::printf("%-20s %10s %10s %8s %12s %12s %8s\n", "job", "ours ms", "vips ms", "ratio", "ours cpu ms",
                    "vips cpu ms", "ratio");
        for (int j = 0; j < 3; ++j) {
            const std::string ours = "Ours/" + std::to_string(j) + "/iterations:3/process_time";
            const std::string vips = "Vips/" + std::to_string(j) + "/iterations:3/process_time";
            const double oursReal = timeOf(ours), vipsReal = timeOf(vips);
            const double oursCpu = m_cpu[ours], vipsCpu = m_cpu[vips];
            std::printf("%-20s %10.1f %10.1f %8.2f %12.1f %12.1f %8.2f\n", kJobNames[j], oursReal, vipsReal,
                        vipsReal > 0 ? oursReal / vipsReal : 0.0, oursCpu, vipsCpu, vipsCpu > 0 ? oursCpu / vipsCpu : 0.0);
        }
    }

private:
    std::map<std::string, double> m_cpu;
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBesideVips(argc, argv, reporter);
}
