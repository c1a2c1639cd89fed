// Clip shapes over an 8000 x 8000 RGB image: walking the spans of a 50-vertex polygon
// and of a disc, timed beside a plain copy of an image's rows into memory; and pasting
// that image's rows into another through a span filter holding each shape, timed beside
// pasting the same rows without one. Counter "ratio": our time over the peer's.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_filter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace Pixa;
using namespace PixaFilters;

namespace {

constexpr int kEdge = 8000;
using Clock = std::chrono::steady_clock;

// A 50-pointed star over most of the image, and a disc of nearly its size.
std::unique_ptr<SpanProviderInterface> makeShape(bool polygon)
{
    if (!polygon)
        return std::make_unique<CircularClip>(Point2d(kEdge / 2.0, kEdge / 2.0), kEdge * 0.48);
    std::vector<Point2d> points;
    for (int i = 0; i < 50; ++i) {
        const double angle = 2 * 3.141592653589793 * i / 50, radius = kEdge * (i % 2 ? 0.3 : 0.49);
        points.emplace_back(kEdge / 2.0 + radius * std::cos(angle), kEdge / 2.0 - radius * std::sin(angle));
    }
    return std::make_unique<PolygonalClip>(int(points.size()), points.data(), 0);
}

// The shape's area in pixels: the star's by the shoelace formula, the disc's.
double areaOf(bool polygon)
{
    if (!polygon)
        return std::numbers::pi * (kEdge * 0.48) * (kEdge * 0.48);
    double twice = 0;
    for (int i = 0; i < 50; ++i) {
        const double a = 2 * std::numbers::pi * i / 50, b = 2 * std::numbers::pi * (i + 1) / 50;
        const double ra = kEdge * (i % 2 ? 0.3 : 0.49), rb = kEdge * ((i + 1) % 2 ? 0.3 : 0.49);
        twice += ra * rb * std::sin(b - a);
    }
    return twice / 2;
}

// The pixels of a shape cover its area to within a pixel along its outline.
bool coversArea(double pixels, bool polygon)
{
    return std::fabs(pixels - areaOf(polygon)) < 0.01 * areaOf(polygon);
}

// Made on first use, gone at exit with its paging folder: the session and an image of
// one colour whose rows every run reads.
struct Images {
    BenchSession bench;
    RgbModel rgb;
    Image source{Size(kEdge, kEdge), &rgb, ImagePixel(DataModelAttributes::kRgb, 0xFF5A3C1Eu),
                 DataModelAttributes::kTileDefault};
};

Images& images()
{
    static Images made;
    made.bench.session().setMemoryLimit(51200);
    return made;
}

RowProviderInterface* sourceRows()
{
    return Image::rep(images().source)->read(Size(kEdge, kEdge), Offset(0, 0));
}

// Every row of the source image into one block of memory.
double plainCopySeconds(std::vector<unsigned char>& memory)
{
    const auto start = Clock::now();
    const std::unique_ptr<RowProviderInterface> rows(sourceRows());
    DataBuffer row(rows->bytesPerRow());
    const size_t rowBytes = size_t(kEdge) * 4;
    for (size_t offset = 0; rows->rowsRemaining() > 0; offset += rowBytes) {
        rows->getNextRow(row);
        std::memcpy(memory.data() + offset, row.data(), rowBytes);
        benchmark::DoNotOptimize(memory.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void spanGeneration(benchmark::State& state, bool polygon)
{
    const std::unique_ptr<SpanProviderInterface> shape = makeShape(polygon);
    std::vector<unsigned char> memory(size_t(kEdge) * kEdge * 4);
    double ours = 0, copy = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        int64_t pixels = 0;
        shape->begin();
        for (int y = 0; y < kEdge; ++y) {
            if (y > 0 && !shape->nextRow())
                break;
            int first = 0, length = 0;
            for (int n = shape->numSpans(); n > 0 && shape->getNextSpan(first, length); --n)
                pixels += length;
        }
        shape->end();
        benchmark::DoNotOptimize(pixels);
        if (!coversArea(double(pixels), polygon)) {
            state.SkipWithError("the spans do not cover the shape");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ours += seconds;
        copy += plainCopySeconds(memory);
        state.SetIterationTime(seconds);
    }
    setCopyRatioCounters(state, double(kEdge) * kEdge * 4, ours, copy);
}

void clippedPaste(benchmark::State& state, bool polygon)
{
    RgbModel rgb;
    Image image(Size(kEdge, kEdge), &rgb, ImagePixel(DataModelAttributes::kRgb, 0), DataModelAttributes::kTileDefault);
    image.paste(sourceRows(), Offset(0, 0), false);  // pixels in every tile first
    const std::unique_ptr<SpanProviderInterface> shape = makeShape(polygon);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto* filter = new SpanFilter(sourceRows());
        filter->attachSpanProvider(*shape, 0, 0, 1);
        const auto start = Clock::now();
        image.paste(filter, Offset(0, 0), false);
        const auto middle = Clock::now();
        image.paste(sourceRows(), Offset(0, 0), false);
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(middle - start).count();
        ours += seconds;
        plain += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds);
    }
    // Pasted once more into a black image, the shape's pixels take the source's colour.
    Image black(Size(kEdge, kEdge), &rgb, ImagePixel(DataModelAttributes::kRgb, 0), DataModelAttributes::kTileDefault);
    auto* filter = new SpanFilter(sourceRows());
    filter->attachSpanProvider(*shape, 0, 0, 1);
    black.paste(filter, Offset(0, 0), false);
    std::unique_ptr<RowProviderInterface> rows(Image::rep(black)->read(Size(kEdge, kEdge), Offset(0, 0)));
    DataBuffer row(rows->bytesPerRow());
    double coloured = 0;
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        for (int x = 0; x < kEdge; ++x)
            coloured += row.data()[4 * x] == 0x1E;
    }
    if (!coversArea(coloured, polygon))
        state.SkipWithError("the paste through the shape does not cover it");
    setCopyRatioCounters(state, double(kEdge) * kEdge * 4, ours, plain);
}

}  // namespace

BENCHMARK_CAPTURE(spanGeneration, polygon50, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spanGeneration, circle, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clippedPaste, polygon50, true)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clippedPaste, circle, false)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A run whose output failed its check fails the program.
int main(int argc, char** argv)
{
    TimeKeepingReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
