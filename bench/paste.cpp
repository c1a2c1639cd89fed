// Pasting the rows of an 8192 x 8192 RGBA source (256 MiB) into a tiled image, beside a
// plain copy of the same rows into an array in memory, in the same run. Counters: MB/s
// of our paste, and "ratio", our time over the plain copy's (the cost of loading,
// splitting and storing bands of tiles over moving the bytes once). Orientation 4 writes
// image rows, 0 image columns; with 2 MB of budget the decomposer loads and stores tile
// groups for every pair of rows, so those runs paste a strip of two bands only.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "tests/support/whole_row_provider.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kEdge = 8192;
using Clock = std::chrono::steady_clock;

// Rows of RGBA words made on the fly from one row of bytes.
class BenchRows : public PixaTest::WholeRowProvider {
public:
    BenchRows(int width, int height) : m_size(width, height), m_row(size_t(width) * 4)
    {
        for (size_t i = 0; i < m_row.size(); ++i)
            m_row[i] = static_cast<unsigned char>(i * 13);
    }
    void getNextRow(DataBuffer& row) override
    {
        m_row[0] = static_cast<unsigned char>(m_next++);
        std::memcpy(row.data(), m_row.data(), m_row.size());
    }
    int rowsRemaining() override { return m_size.height - m_next; }
    Size size() override { return m_size; }
    const DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return int(m_row.size()); }

private:
    RgbModel m_model;
    Size m_size;
    std::vector<unsigned char> m_row;
    int m_next = 0;
};

// Made on first use, gone at exit with its paging folder.
BenchSession& benchSession()
{
    static BenchSession bench;
    return bench;
}

void pasteRows(benchmark::State& state, int orientation, int budgetKilobytes, int sourceRows)
{
    benchSession().session().setMemoryLimit(budgetKilobytes);
    RgbModel rgb;
    Image blank(Size(kEdge, kEdge), &rgb, ImagePixel(DataModelAttributes::kRgb, 0), DataModelAttributes::kTileDefault);
    TiledImage& image = *dynamic_cast<TiledImage*>(Image::rep(blank));
    // Into an image that holds pixels already, whose bands are read before they are written.
    image.paste(new BenchRows(kEdge, sourceRows), Offset(0, 0), orientation);
    const size_t rowBytes = size_t(kEdge) * 4;
    std::vector<unsigned char> plain(rowBytes * size_t(sourceRows));

    double ours = 0;
    double copy = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        image.paste(new BenchRows(kEdge, sourceRows), Offset(0, 0), orientation);
        const auto middle = Clock::now();
        {
            BenchRows rows(kEdge, sourceRows);
            DataBuffer row(rows.bytesPerRow());
            for (size_t offset = 0; rows.rowsRemaining() > 0; offset += rowBytes) {
                rows.getNextRow(row);
                std::memcpy(plain.data() + offset, row.data(), rowBytes);
                benchmark::DoNotOptimize(plain.data());
            }
        }
        const auto end = Clock::now();
        const double oursSeconds = std::chrono::duration<double>(middle - start).count();
        ours += oursSeconds;
        copy += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursSeconds);
    }
    // Read back the same way, the image gives the rows pasted.
    const Size region = orientation < 4 ? Size(sourceRows, kEdge) : Size(kEdge, sourceRows);
    std::unique_ptr<RowProviderInterface> back(image.read(region, Offset(0, 0), orientation));
    BenchRows rows(kEdge, sourceRows);
    DataBuffer pasted(back->bytesPerRow());
    DataBuffer row(rows.bytesPerRow());
    bool same = back->bytesPerRow() == rows.bytesPerRow() && back->rowsRemaining() == sourceRows;
    while (same && rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        back->getNextRow(pasted);
        same = std::memcmp(row.data(), pasted.data(), rowBytes) == 0;
    }
    if (!same)
        state.SkipWithError("the image does not hold the rows pasted");
    setCopyRatioCounters(state, double(rowBytes) * sourceRows, ours, copy);
}

}  // namespace

BENCHMARK_CAPTURE(pasteRows, rows_50MB, 4, 51200, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pasteRows, columns_50MB, 0, 51200, kEdge)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pasteRows, rows_2MB_strip, 4, 2048, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pasteRows, columns_2MB_strip, 0, 2048, 256)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A run whose output failed its check fails the program.
int main(int argc, char** argv)
{
    TimeKeepingReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
