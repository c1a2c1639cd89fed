// Reading a 16384 x 16384 RGBA tiled image (1 GiB of paging file) as rows, beside a
// plain copy of the same number of bytes out of an array in memory, in the same run.
// Counters: MB/s of our rows, and "ratio", our time over the plain copy's (the cost of
// paging, band loading and stitching over moving the bytes once).
// Orientation 4 delivers image rows, 0 image columns. With a 50 MB budget a band of
// tiles fits in memory; with 2 MB it does not, so those runs read a strip of two bands
// only, beside the same strip read with 50 MB: the cost of a budget below a band.
// On a shared machine the wall times swing with the other processes' load: "cpu_ratio"
// is the same ratio over the thread's own processor time.
// readBelowBand puts the two budgets side by side in one benchmark: its "ratio" is the
// 2 MB read's time over the 50 MB read's of the same region in the same run.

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

// Reads the region's rows, touching each; how many rows of kEdge pixels it had (0 when
// its rows are not that long).
int readRegion(TiledImage& image, Size region, int orientation)
{
    std::unique_ptr<RowProviderInterface> rows(image.read(region, Offset(0, 0), orientation));
    DataBuffer row(rows->bytesPerRow());
    int count = 0;
    for (; rows->rowsRemaining() > 0; ++count) {
        rows->getNextRow(row);
        benchmark::DoNotOptimize(row.data());
    }
    return rows->bytesPerRow() == kEdge * 4 ? count : 0;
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
        if (readRegion(image, region, orientation) != regionLines) {
            state.SkipWithError("not the region's rows");
            return;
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

// The bytes the image was written with, one read row at a time: a check of each budget's
// reads against the writer rather than against another read. Row line of orientation 4
// is image row line; of orientation 0 image column line, top down.
class WrittenPattern {
public:
    explicit WrittenPattern(TiledImage& image)
    {
        Size tile;
        image.tileDimensions(tile);
        m_tileWidth = tile.width;
        m_tileHeight = tile.height;
        m_bytesPerTile = size_t(image.bytesPerTile());
        m_bytesPerTileRow = size_t(image.bytesPerTileRow());
    }

    bool matches(const unsigned char* row, int orientation, int line) const
    {
        for (int i = 0; i < kEdge; ++i) {
            const int x = orientation < 4 ? line : i;
            const int y = orientation < 4 ? i : line;
            const size_t inBand = size_t(x / m_tileWidth) * m_bytesPerTile + size_t(y % m_tileHeight) * m_bytesPerTileRow +
                                  size_t(x % m_tileWidth) * 4;
            for (size_t c = 0; c < 4; ++c)
                if (row[size_t(i) * 4 + c] != static_cast<unsigned char>((inBand + c) * 7 + size_t(y / m_tileHeight)))
                    return false;
        }
        return true;
    }

private:
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    size_t m_bytesPerTile = 0;
    size_t m_bytesPerTileRow = 0;
};

// True when the region's rows, read once more untimed, are the ones written.
bool regionMatchesPattern(TiledImage& image, Size region, int orientation, int regionLines)
{
    const WrittenPattern pattern(image);
    std::unique_ptr<RowProviderInterface> rows(image.read(region, Offset(0, 0), orientation));
    if (rows->bytesPerRow() != kEdge * 4 || rows->rowsRemaining() != regionLines)
        return false;
    DataBuffer row(rows->bytesPerRow());
    for (int line = 0; rows->rowsRemaining() > 0; ++line) {
        rows->getNextRow(row);
        if (!pattern.matches(row.data(), orientation, line))
            return false;
    }
    return true;
}

constexpr int kBandBudgetKilobytes = 51200;
constexpr int kBelowBandKilobytes = 2048;

// The cost of a budget below one band, in one benchmark: each iteration reads the same
// region with a budget that holds a band (50 MB) and with 2 MB, taking turns at going
// first, both out of the paging volume (neither budget keeps the tiles it reads). The time
// is the 2 MB read's; "ratio" is its time over the band-sized read's, "cpu_ratio" the same
// over the thread's processor time. Both reads are checked against the written bytes.
void readBelowBand(benchmark::State& state, int orientation, int regionLines)
{
    ImageOnDisk& disk = ImageOnDisk::instance();
    TiledImage& image = disk.tiled();
    const Size region = orientation < 4 ? Size(regionLines, kEdge) : Size(kEdge, regionLines);
    double seconds[2] = {0, 0};  // band-sized, below a band
    double cpuSeconds[2] = {0, 0};
    bool belowFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const int below = turn == 0 ? belowFirst : !belowFirst;
            disk.session().setMemoryLimit(below ? kBelowBandKilobytes : kBandBudgetKilobytes);
            // A change of budget gives the job manager a new range of memory, and here (a
            // virtual machine) the first read after it pays for mapping memory anew on every
            // page it touches: a session keeps its budget, so each timed read follows an
            // untimed one.
            readRegion(image, region, orientation);
            const double cpuStart = threadSeconds();
            const auto start = Clock::now();
            const int count = readRegion(image, region, orientation);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            cpuSeconds[below] += threadSeconds() - cpuStart;
            seconds[below] += elapsed;
            if (below)
                state.SetIterationTime(elapsed);
            if (count != regionLines) {
                state.SkipWithError("not the region's rows");
                return;
            }
        }
        belowFirst = !belowFirst;
    }
    for (const int budget : {kBandBudgetKilobytes, kBelowBandKilobytes}) {
        disk.session().setMemoryLimit(budget);
        if (!regionMatchesPattern(image, region, orientation, regionLines)) {
            state.SkipWithError("the rows read are not the ones written");
            return;
        }
    }
    const double iterations = double(state.iterations());
    state.counters["band_ms"] = benchmark::Counter(seconds[0] * 1e3 / iterations);
    state.counters["below_ms"] = benchmark::Counter(seconds[1] * 1e3 / iterations);
    state.counters["ratio"] = benchmark::Counter(seconds[0] > 0 ? seconds[1] / seconds[0] : 0);
    state.counters["cpu_ratio"] = benchmark::Counter(cpuSeconds[0] > 0 ? cpuSeconds[1] / cpuSeconds[0] : 0);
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
// The 2 MB budget beside the band-sized one in the same run: a strip of two bands, and
// the whole image.
BENCHMARK_CAPTURE(readBelowBand, rows_strip, 4, 256)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readBelowBand, columns_strip, 0, 256)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readBelowBand, rows, 4, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readBelowBand, columns, 0, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
