// Resampling beside libvips on the same RGB image (or the picture VEXI_BENCH_PICTURE names,
// repeated to each size: see picture_file.h), both in this process and in memory: an
// 8000 x 8000 image reduced by 1/2 and 1/7.3 and a 1000 x 1000 image enlarged by 3.5,
// through every kernel of makeResampleFilter (without nearest-neighbour prescaling), and
// through libvips's vips_resize with its Lanczos3 kernel on one thread, from the same
// pixels held in memory, its result summed by vips_avg so that every pixel is made and
// none is written anywhere. Mpx/s counts the pixels of the larger image of each job. A
// table of time ratios (ours / libvips) closes the run.
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/transform/make_resample_filter.h"

#include "bench/band_rows.h"
#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"
#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

// The image repeats a band of distinct rows: noise over smooth ramps, with edges.
constexpr int kBandRows = 97;

uint8_t sampleAt(int x, int y, int c)
{
    if (const PictureFile* picture = PictureFile::given())
        return picture->sample(x, y, c);
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 2 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// Rows of 32-bit RGB pixels (alpha unused), made once and handed out in turn.
class ResampleRows : public BandRows {
public:
    ResampleRows(int width, int height) : BandRows(width, height, PictureFile::bandRows(kBandRows, height), sampleAt) {}
};

struct Job {
    const char* name;
    int source;
    int target;
};
const Job kJobs[] = {{"down2", 8000, 4000}, {"down7.3", 8000, 1095}, {"up3.5", 1000, 3500}};

double megapixels(const Job& job)
{
    const double side = std::max(job.source, job.target);
    return side * side / 1e6;
}

void Ours(benchmark::State& state)
{
    const Job& job = kJobs[state.range(0)];
    const int kernel = int(state.range(1));
    for (auto _ : state) {
        std::unique_ptr<RowProviderInterface> chain(makeResampleFilter(
            new ResampleRows(job.source, job.source), Size(job.target, job.target), kernel, false, false));
        DataBuffer row(chain->bytesPerRow());
        int rows = 0;
        for (; chain->rowsRemaining() > 0; ++rows)
            chain->getNextRow(row);
        benchmark::DoNotOptimize(row.data());
        if (rows != job.target || chain->size().width != job.target) {
            state.SkipWithError("not the target's size");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels(job) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// The source image of each size as libvips holds it: 3-band 8-bit pixels in memory,
// made once.
class VipsSources {
public:
    ~VipsSources()
    {
        for (auto& [side, image] : m_images)
            g_object_unref(image);
    }

    VipsImage* image(int side)
    {
        VipsImage*& image = m_images[side];
        if (!image) {
            std::vector<uint8_t>& rgb = m_pixels[side];
            rgb.resize(size_t(side) * side * 3);
            ResampleRows rows(side, side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    std::memcpy(&rgb[(size_t(y) * side + x) * 3], rows.row(y) + 4 * size_t(x), 3);
            image = vips_image_new_from_memory(rgb.data(), rgb.size(), side, side, 3, VIPS_FORMAT_UCHAR);
        }
        return image;
    }

private:
    std::map<int, std::vector<uint8_t>> m_pixels;
    std::map<int, VipsImage*> m_images;
};

VipsSources& vipsSources()
{
    static VipsSources sources;
    return sources;
}

void Vips(benchmark::State& state)
{
    const Job& job = kJobs[state.range(0)];
    VipsImage* in = vipsSources().image(job.source);
    if (!in) {
        state.SkipWithError("libvips could not wrap the pixels");
        return;
    }
    const double scale = double(job.target) / job.source;
    for (auto _ : state) {
        VipsImage* out = nullptr;
        double average = 0;
        const bool ok = vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) == 0 &&
                        vips_avg(out, &average, nullptr) == 0 && vips_image_get_width(out) == job.target &&
                        vips_image_get_height(out) == job.target;
        if (out)
            g_object_unref(out);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        benchmark::DoNotOptimize(average);
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels(job) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// libvips computes in a worker thread of its own even on one thread: the processor time of
// the whole process counts both sides alike, whatever else the machine runs.
BENCHMARK(Ours)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4, 5, 6}})->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();
BENCHMARK(Vips)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();

const char* const kKernelNames[] = {"", "triangle", "cubic", "bell", "bspline", "lanczos3", "mitchell"};

// Prints the usual table, then our time / libvips's for every job and kernel.
class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nlibvips on one thread, in this process; ratio = our time / libvips time, on the clock "
                    "and in processor time\n");
        std::printf("%-8s %-9s %10s %10s %8s %10s\n", "job", "kernel", "ours ms", "vips ms", "ratio", "cpu ratio");
        for (int j = 0; j < 3; ++j) {
            const std::string vipsName = "Vips/" + std::to_string(j) + "/iterations:2/process_time";
            const double vips = timeOf(vipsName), vipsCpu = cpuTimeOf(vipsName);
            for (int k = 1; k <= 6; ++k) {
                const std::string name =
                    "Ours/" + std::to_string(j) + "/" + std::to_string(k) + "/iterations:2/process_time";
                const double ours = timeOf(name), oursCpu = cpuTimeOf(name);
                if (ours <= 0)
                    continue;
                std::printf("%-8s %-9s %10.1f %10.1f %8.2f %10.2f\n", kJobs[j].name, kKernelNames[k], ours, vips,
                            vips > 0 ? ours / vips : 0.0, vipsCpu > 0 ? oursCpu / vipsCpu : 0.0);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBesideVips(argc, argv, reporter);
}
