// Multi-band display: MultiBandToRGB joining three 8000 x 8000 gray bands held in memory
// into RGBA rows, beside libvips's vips_bandjoin and vips_bandjoin_const1 (the opaque
// alpha) over the same memory on one thread, every region of its result made through
// vips_sink and thrown away as our rows are. A table of ratios (ours / peer) closes the
// run.
#include "enabler/render/multi_band_to_rgb.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/whole_row_provider.h"

#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr double kMegapixels = double(kSide) * kSide / 1e6;

struct Bands {
    std::vector<uint8_t> plane[3];
    Bands()
    {
        for (int c = 0; c < 3; ++c) {
            plane[c].resize(size_t(kSide) * kSide);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    plane[c][size_t(y) * kSide + size_t(x)] = uint8_t((x * (c + 1) + y * (3 - c)) ^ (x >> 5));
        }
    }
};

Bands& bands()
{
    static Bands b;
    return b;
}

class PlaneRows : public PixaTest::WholeRowProvider {
public:
    explicit PlaneRows(const std::vector<uint8_t>& plane) : m_plane(plane) {}
    void getNextRow(Pixa::DataBuffer& row) override
    {
        std::memcpy(row.data(), &m_plane[size_t(m_next++) * kSide], kSide);
    }
    int rowsRemaining() override { return kSide - m_next; }
    Pixa::Size size() override { return Pixa::Size(kSide, kSide); }
    const Pixa::DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return kSide; }

private:
    const std::vector<uint8_t>& m_plane;
    Pixa::RgbGrayModel m_model;
    int m_next = 0;
};

void JoinOurs(benchmark::State& state)
{
    for (auto _ : state) {
        MultiBandToRGB join(new PlaneRows(bands().plane[0]), new PlaneRows(bands().plane[1]),
                            new PlaneRows(bands().plane[2]),
                            Pixa::ImagePixel(Pixa::DataModelAttributes::kThirtyTwoBit, 0));
        Pixa::DataBuffer row(join.bytesPerRow());
        while (join.rowsRemaining() > 0) {
            join.getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

int touchRegion(VipsRegion* region, void*, void*, void*, gboolean*)
{
    benchmark::DoNotOptimize(VIPS_REGION_ADDR(region, region->valid.left, region->valid.top));
    return 0;
}

void JoinVips(benchmark::State& state)
{
    VipsImage* in[3];
    for (int c = 0; c < 3; ++c)
        in[c] = vips_image_new_from_memory(bands().plane[c].data(), bands().plane[c].size(), kSide, kSide, 1,
                                           VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* rgb = nullptr;
        VipsImage* rgba = nullptr;
        const bool ok = vips_bandjoin(in, &rgb, 3, nullptr) == 0 && vips_bandjoin_const1(rgb, &rgba, 255, nullptr) == 0 &&
                        vips_sink(rgba, nullptr, touchRegion, nullptr, nullptr, nullptr) == 0;
        if (rgba)
            g_object_unref(rgba);
        if (rgb)
            g_object_unref(rgb);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
    }
    for (VipsImage* image : in)
        g_object_unref(image);
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(JoinOurs)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();
BENCHMARK(JoinVips)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time\n");
        const double join = timeOf("JoinVips/iterations:20/process_time");
        if (join > 0)
            std::printf("%-40s %8.2f\n", "MultiBandToRGB / vips bandjoin",
                        timeOf("JoinOurs/iterations:20/process_time") / join);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    bands();  // made before the clocks run
    return runBesideVips(argc, argv, reporter);
}
