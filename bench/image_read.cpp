// Reading a 16384 x 16384 RGBA tiled image (1 GiB of paging file) as rows, beside a
// plain copy of the same number of bytes out of an array in memory, in the same run.
// Counters: MB/s of our rows, and "ratio", our time over the plain copy's (the cost of
// paging, band loading and stitching over moving the bytes once).
// Orientation 4 delivers image rows, 0 image columns. With a 50 MB budget a band of
// tiles fits in memory; with 2 MB it does not, so those runs read a strip of two bands
// only, beside the same strip read with 50 MB: the cost of a budget below a band.
// On a shared machine the wall times swing with the other processes' load: "cpu_ratio"
// is the same ratio over the thread's own processor time.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kEdge = 16384;
using Clock = std::chrono::steady_clock;

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The session, its paging folder and the written image, made on first use and gone at
// exit with the folder.
class ImageOnDisk {
public:
    static ImageOnDisk& instance()
    {
        static ImageOnDisk image;
        return image;
    }
    TiledImage& tiled() { return *dynamic_cast<TiledImage*>(Image::rep(*m_image)); }
    PIXASession& session() { return m_bench.session(); }
    const unsigned char* plainBytes() const { return m_plain.data(); }

private:
    ImageOnDisk()
    {
        RgbModel rgb;
        m_image = std::make_unique<Image>(Size(kEdge, kEdge), &rgb, ImagePixel(DataModelAttributes::kRgb, 0),
                                          DataModelAttributes::kTileDefault);
        TiledImage& image = tiled();
        int down = 0;
        int across = 0;
        image.tileGrid(down, across);
        std::vector<unsigned char> band(size_t(image.bytesPerTile()) * size_t(across));
        for (int row = 0; row < down; ++row) {
            for (size_t i = 0; i < band.size(); ++i)
                band[i] = static_cast<unsigned char>(i * 7 + size_t(row));
            image.writeTiles({row, 0}, across, band.data());
        }
        m_plain.assign(size_t(kEdge) * kEdge * 4, 0);
        for (size_t i = 0; i < m_plain.size(); i += 4096)
            m_plain[i] = static_cast<unsigned char>(i);
    }

    BenchSession m_bench;  // made first, gone last
    std::unique_ptr<Image> m_image;
    std::vector<unsigned char> m_plain;
};

// Reads the region's rows; their checksum, 0 unless there were regionLines rows of kEdge
// pixels.
uint32_t checksumOfRegion(TiledImage& image, Size region, int orientation, int regionLines)
{
    std::unique_ptr<RowProviderInterface> rows(image.read(region, Offset(0, 0), orientation));
    DataBuffer row(rows->bytesPerRow());
    uint32_t sum = 0;
    int count = 0;
    for (; rows->rowsRemaining() > 0; ++count) {
        rows->getNextRow(row);
        sum = checksumOf(sum, row.data(), size_t(kEdge) * 4);
    }
    return count == regionLines && rows->bytesPerRow() == kEdge * 4 ? sum : 0;
}

// The checksum of each strip read with the band-sized budget, which the reads below one
// band must match.
std::map<int, uint32_t>& stripSums()
{
    static std::map<int, uint32_t> byOrientation;
    return byOrientation;
}

void readRows(benchmark::State& state, int orientation, int budgetKilobytes, int regionLines)
{
    ImageOnDisk& disk = ImageOnDisk::instance();
    disk.session().setMemoryLimit(budgetKilobytes);
    TiledImage& image = disk.tiled();
    const Size region = orientation < 4 ? Size(regionLines, kEdge) : Size(kEdge, regionLines);
    const size_t rowBytes = size_t(kEdge) * 4;
    const size_t totalBytes = rowBytes * size_t(regionLines);
    std::vector<unsigned char> plainOut(rowBytes);

    double ours = 0;
    double plain = 0;
    double oursCpu = 0;
    double plainCpu = 0;
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const auto start = Clock::now();
        {
            std::unique_ptr<RowProviderInterface> rows(image.read(region, Offset(0, 0), orientation));
            DataBuffer row(rows->bytesPerRow());
            int count = 0;
            for (; rows->rowsRemaining() > 0; ++count) {
                rows->getNextRow(row);
                benchmark::DoNotOptimize(row.data());
            }
            if (count != regionLines || rows->bytesPerRow() != kEdge * 4) {
                state.SkipWithError("not the region's rows");
                return;
            }
        }
        const auto middle = Clock::now();
        const double cpuMiddle = threadSeconds();
        for (size_t offset = 0; offset < totalBytes; offset += rowBytes) {
            std::memcpy(plainOut.data(), disk.plainBytes() + offset, rowBytes);
            benchmark::DoNotOptimize(plainOut.data());
        }
        const auto end = Clock::now();
        oursCpu += cpuMiddle - cpuStart;
        plainCpu += threadSeconds() - cpuMiddle;
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        plain += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    // A strip's bytes, read once more untimed, are the same whatever the budget.
    if (regionLines < kEdge) {
        const uint32_t sum = checksumOfRegion(image, region, orientation, regionLines);
        const auto kept = stripSums().emplace(orientation, sum).first;
        if (sum == 0 || kept->second != sum)
            state.SkipWithError("the strip's bytes differ from the band-sized budget's");
    }
    setCopyRatioCounters(state, double(totalBytes), ours, plain);
    state.counters["cpu_ratio"] = benchmark::Counter(plainCpu > 0 ? oursCpu / plainCpu : 0);
}

}  // namespace

BENCHMARK_CAPTURE(readRows, rows_50MB, 4, 51200, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_50MB, 0, 51200, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, rows_50MB_strip, 4, 51200, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_50MB_strip, 0, 51200, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, rows_2MB_strip, 4, 2048, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_2MB_strip, 0, 2048, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
// The strip cases again, timed over many iterations: steadier ratios, and a timed part
// long enough to profile beside the seconds of writing the image.
BENCHMARK_CAPTURE(readRows, rows_50MB_strip_x100, 4, 51200, 256)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, rows_50MB_x10, 4, 51200, kEdge)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_50MB_x10, 0, 51200, kEdge)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, rows_2MB_strip_x100, 4, 2048, 256)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_2MB_strip_x100, 0, 2048, 256)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
// The whole image with a budget below a band, beside rows_50MB and columns_50MB.
BENCHMARK_CAPTURE(readRows, rows_2MB, 4, 2048, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRows, columns_2MB, 0, 2048, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
