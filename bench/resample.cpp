// Resampling beside libvips and ImageMagick on the same RGB image: an 8000 x 8000 image
// reduced by 1/2 and 1/7.3 and a 1000 x 1000 image enlarged by 3.5, through every kernel
// of makeResampleFilter (without nearest-neighbour prescaling), and through
// `vips resize --kernel lanczos3` (VIPS_CONCURRENCY=1) and
// `/usr/bin/convert -filter Lanczos -resize` run as child processes on a PPM file written
// once. The peers' times include reading and writing their files; nothing is subtracted.
// Mpx/s counts the pixels of the larger image of each job. A table of time ratios
// (ours / peer) closes the run.
#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/transform/make_resample_filter.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 2 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// Rows of 32-bit RGB pixels (alpha unused), made once and handed out in turn.
class BandRows : public RowProviderInterface {
public:
    BandRows(int width, int height) : m_model(24), m_width(width), m_height(height)
    {
        m_band.resize(size_t(kBandRows) * rowBytes());
        for (int y = 0; y < kBandRows; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    m_band[size_t(y) * rowBytes() + 4 * size_t(x) + c] = c < 3 ? sampleAt(x, y, c) : 255;
    }

    const uint8_t* row(int y) const { return m_band.data() + size_t(y % kBandRows) * rowBytes(); }
    int rowBytes() const { return DataModelAttributes::bytesPerRow(m_width, DataModelAttributes::kThirtyTwoBit); }

    void getNextRow(DataBuffer& out) override { std::memcpy(out.data(), row(m_next++), size_t(rowBytes())); }
    int rowsRemaining() override { return m_height - m_next; }
    Size size() override { return Size(m_width, m_height); }
    const DataModel* dataModel() override { return &m_model; }
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = m_width;
        return true;
    }
    void reset() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() override { return rowBytes(); }
    bool isValid() override { return true; }

private:
    RgbModel m_model;
    int m_width;
    int m_height;
    int m_next = 0;
    std::vector<uint8_t> m_band;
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
            new BandRows(job.source, job.source), Size(job.target, job.target), kernel, false, false));
        DataBuffer row(chain->bytesPerRow());
        while (chain->rowsRemaining() > 0)
            chain->getNextRow(row);
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels(job) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// The source image of each size, written once as binary PPM into a folder that goes
// with the process.
class PeerFiles {
public:
    PeerFiles()
    {
        char pattern[] = "/tmp/resample-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
    }
    ~PeerFiles()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    std::string input(int side)
    {
        const std::string path = m_folder + "/in" + std::to_string(side) + ".ppm";
        if (!std::filesystem::exists(path)) {
            BandRows rows(side, side);
            std::ofstream out(path, std::ios::binary);
            out << "P6\n" << side << " " << side << "\n255\n";
            std::vector<char> rgb(size_t(side) * 3);
            for (int y = 0; y < side; ++y) {
                const uint8_t* row = rows.row(y);
                for (int x = 0; x < side; ++x)
                    std::memcpy(&rgb[size_t(x) * 3], row + 4 * size_t(x), 3);
                out.write(rgb.data(), std::streamsize(rgb.size()));
            }
        }
        return path;
    }
    std::string output(const char* extension) const { return m_folder + "/out." + extension; }

private:
    std::string m_folder;
};

PeerFiles& peerFiles()
{
    static PeerFiles files;
    return files;
}

// Runs a shell command per iteration and reports its wall time.
void timeCommand(benchmark::State& state, const std::string& command, const Job& job)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["Mpx/s"] = benchmark::Counter(megapixels(job) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void Vips(benchmark::State& state)
{
    const Job& job = kJobs[state.range(0)];
    const std::string in = peerFiles().input(job.source);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.9f", double(job.target) / job.source);
    timeCommand(state, "VIPS_CONCURRENCY=1 vips resize " + in + " " + peerFiles().output("v") + " " + scale +
                           " --kernel lanczos3",
                job);
}

void ImageMagick(benchmark::State& state)
{
    const Job& job = kJobs[state.range(0)];
    const std::string in = peerFiles().input(job.source);
    const std::string size = std::to_string(job.target) + "x" + std::to_string(job.target) + "!";
    timeCommand(state, "/usr/bin/convert " + in + " -filter Lanczos -resize " + size + " " + peerFiles().output("ppm"),
                job);
}

BENCHMARK(Ours)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4, 5, 6}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Vips)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ImageMagick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

const char* const kKernelNames[] = {"", "triangle", "cubic", "bell", "bspline", "lanczos3", "mitchell"};

// Prints the usual table, then our time / peer time for every job and kernel.
class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nMAGICK_THREAD_LIMIT=%s, vips single-threaded; ratio = our time / peer time\n",
                    std::getenv("MAGICK_THREAD_LIMIT") ? std::getenv("MAGICK_THREAD_LIMIT") : "(unset)");
        std::printf("%-8s %-9s %10s %10s %10s %8s %8s\n", "job", "kernel", "ours ms", "vips ms", "magick ms",
                    "/vips", "/magick");
        for (int j = 0; j < 3; ++j) {
            const double vips = timeOf("Vips/" + std::to_string(j) + "/iterations:2/manual_time");
            const double magick = timeOf("ImageMagick/" + std::to_string(j) + "/iterations:2/manual_time");
            for (int k = 1; k <= 6; ++k) {
                const double ours = timeOf("Ours/" + std::to_string(j) + "/" + std::to_string(k) + "/iterations:2");
                if (ours <= 0)
                    continue;
                std::printf("%-8s %-9s %10.1f %10.1f %10.1f %8.2f %8.2f\n", kJobs[j].name, kKernelNames[k], ours,
                            vips, magick, vips > 0 ? ours / vips : 0.0, magick > 0 ? ours / magick : 0.0);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    detectProcessorFeatures();
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
