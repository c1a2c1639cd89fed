// 256-colour palettes of an 8000 x 8000 photograph (a corpus photograph enlarged by Pillow):
// median cut and octree beside Pillow's quantize (median cut and fast octree, timed inside
// Python on the loaded image), and error diffusion onto the octree palette beside
// ImageMagick's -colors 256 -dither FloydSteinberg (a whole convert process; a plain
// convert of the same file is timed too, for its reading and writing; a policy file of the
// run's own lifts Debian's cap on ImageMagick's pixel cache). Ours read the
// pixels from memory. A table of ratios (ours / peer's) closes the run.
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/library/color_quantize.h"
#include "imaging/filters/library/error_diffusion.h"

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "tests/support/whole_row_provider.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

// Times palette reduction of one in-memory picture by our quantizers and by outside programs, then
// prints the ratios. The picture is made once, on the first call of photograph(), in a temporary
// folder that also holds the scripts and results of the child processes. Each benchmark first asks
// ready(), then gives our code a fresh PhotographRows or starts a child through runProgram(), and
// checks the result before it counts. RatioReporter finds the fastest repetitions by their full
// benchmark names, so the registrations and those strings must change together.
extern char** environ;

namespace {

constexpr int kSide = 8000;

// Runs a program to its end, its standard output into outPath when given; false when it fails.
bool runProgram(std::vector<std::string> args, const std::string& outPath = {})
{
    // The pointers lead into the strings of args, which was taken by value so that they are
    // writable and outlive the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output; O_TRUNC clears what an earlier run printed.
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // A name without a slash, such as convert, is looked up in PATH. The result is an error
    // number, not -1 with errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // A child ended by a signal has no exit status, so WIFEXITED has to be asked first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Arguments are source, target and side. The picture is stretched to a square whatever its
// proportions, and the target's extension chooses the file format.
const char kEnlarge[] = R"(
import sys
from PIL import Image
Image.open(sys.argv[1]).convert('RGB').resize((int(sys.argv[3]),) * 2, Image.Resampling.BICUBIC).save(sys.argv[2])
)";

// Prints the seconds of one quantize of the loaded image, and the colours it gave.
const char kPillowQuantize[] = R"(
import sys, time
from PIL import Image
image = Image.open(sys.argv[1]).convert('RGB')
image.load()
method = {'mediancut': Image.Quantize.MEDIANCUT, 'fastoctree': Image.Quantize.FASTOCTREE}[sys.argv[2]]
start = time.perf_counter()
reduced = image.quantize(256, method=method, dither=Image.Dither.NONE)
print(time.perf_counter() - start, len(reduced.getcolors(256) or []))
)";

// Owns the temporary folder and the decoded pixels. The constructor returns early at a failed step
// and fills m_words last, so a non-empty m_words means that the whole picture was read.
class Photograph {
public:
    Photograph()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vexi-colour-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        // The unnamed stream is closed at the end of the statement, so the script is complete on
        // disk before Python starts.
        std::ofstream(path("enlarge.py")) << kEnlarge;
        std::ofstream(path("quantize.py")) << kPillowQuantize;
        writeMagickPolicy(m_folder);
        const std::string source = std::string(VEXI_BENCH_CORPUS) + "/tiff/rgb-3c-8b.tiff";
        if (!runProgram({"/usr/bin/python3", path("enlarge.py"), source, path("photo.ppm"), std::to_string(kSide)}))
            return;
        std::ifstream in(path("photo.ppm"), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxval = 0;
        in >> magic >> width >> height >> maxval;
        // Drops the single whitespace byte after maxval, which >> leaves unread; with it kept,
        // every sample would be shifted by one byte.
        in.get();
        // row() and the benchmarks count on exactly kSide each way, and a maxval of 255 means one
        // byte a sample.
        if (magic != "P6" || width != kSide || height != kSide || maxval != 255)
            return;
        std::vector<uint8_t> samples(size_t(kSide) * kSide * 3);
        in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
        // A file that ends early sets the fail bit, and m_words stays empty.
        if (!in)
            return;
        m_words.resize(size_t(kSide) * kSide);
        // Red goes in the lowest byte and alpha is full: samples 0x10, 0x20, 0x30 become
        // 0xFF302010.
        for (size_t i = 0; i < m_words.size(); ++i)
            m_words[i] = uint32_t(samples[3 * i]) | uint32_t(samples[3 * i + 1]) << 8 |
                         uint32_t(samples[3 * i + 2]) << 16 | 0xFF000000u;
    }
    ~Photograph()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    bool ok() const { return !m_words.empty(); }
    const uint32_t* row(int y) const { return m_words.data() + size_t(y) * kSide; }

private:
    std::string m_folder;
    std::vector<uint32_t> m_words;
};

// The first caller waits for Python and the file reading. The benchmarks therefore call ready()
// before their timed loops.
Photograph& photograph()
{
    static Photograph made;
    return made;
}

// The photograph's rows from memory, as a decoded image would hand them on.
class PhotographRows : public PixaTest::WholeRowProvider {
public:
    // The buffer must hold 32000 bytes, and no more than kSide calls may be made, since neither is
    // checked here. The position never goes back, so each pass over the picture needs a new
    // provider.
    void getNextRow(Pixa::DataBuffer& row) override
    {
        std::memcpy(row.data(), photograph().row(m_next++), size_t(kSide) * 4);
    }
    int rowsRemaining() override { return kSide - m_next; }
    Pixa::Size size() override { return Pixa::Size(kSide, kSide); }
    const Pixa::DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return kSide * 4; }

private:
    Pixa::RgbModel m_model{32};
    int m_next = 0;
};

// On false the state is already marked as skipped, and the caller must return without entering its
// loop.
bool ready(benchmark::State& state)
{
    if (photograph().ok())
        return true;
    state.SkipWithError("the photograph could not be made (Pillow is needed)");
    return false;
}

void MedianCut256(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        PixaFilters::MedianCutQuantize q(new PhotographRows, 256);
        // One colour or none is refused too, so an empty result can't pass for a fast one.
        if (q.numColors() < 2 || q.numColors() > 256) {
            state.SkipWithError("not a palette of 256 colours at most");
            return;
        }
    }
    // The counter is per iteration: 8000 x 8000 is 64 Mpx, so an iteration of 0.5 s shows 128
    // Mpx/s.
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Octree256(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        PixaFilters::OctreeQuantize q(new PhotographRows, 256);
        if (q.numColors() < 2 || q.numColors() > 256) {
            state.SkipWithError("not a palette of 256 colours at most");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The octree palette, then every row diffused onto it: the same job as the peer's.
void OctreeAndDiffusion256(benchmark::State& state)
{
    if (!ready(state))
        return;
    // One byte a pixel is enough for an index into 256 colours. The buffer is made outside the
    // loop, so its allocation isn't timed.
    Pixa::DataBuffer row(kSide);
    for (auto _ : state) {
        Pixa::RgbColor palette[256];
        int count = 0;
        {
            // The inner block ends the quantizer before the diffusion starts; only the palette and
            // its count are carried over.
            PixaFilters::OctreeQuantize q(new PhotographRows, 256);
            count = q.getColors(palette);
        }
        PixaFilters::DiffuseRgbToPalette diffuse(new PhotographRows, palette, count, nullptr);
        int rows = 0;
        for (; diffuse.rowsRemaining() > 0; ++rows)
            diffuse.getNextRow(row);
        // The rows are otherwise unread, so this keeps the compiler from treating the work as
        // unneeded.
        benchmark::DoNotOptimize(row.data());
        if (count < 2 || rows != kSide) {
            state.SkipWithError("not the photograph's rows on a palette");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The time reported is the one the script measured around quantize, so the start of Python and the
// loading of the file are left out.
void PillowQuantize(benchmark::State& state, const char* method)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        const std::string out = photograph().path("seconds.txt");
        if (!runProgram({"/usr/bin/python3", photograph().path("quantize.py"), photograph().path("photo.ppm"), method},
                        out)) {
            state.SkipWithError("Pillow failed");
            return;
        }
        // Unreadable output leaves a value at zero and is refused below. So is a picture of more
        // than 256 colours, for which getcolors returns None and the script prints 0.
        double seconds = 0;
        int colours = 0;
        std::ifstream(out) >> seconds >> colours;
        if (seconds <= 0 || colours < 2 || colours > 256) {
            state.SkipWithError("Pillow gave no palette of 256 colours at most");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// With reduce false the same command only reads and writes the file, which gives the cost that
// Finalize subtracts.
void MagickRun(benchmark::State& state, bool reduce)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        std::vector<std::string> args = {"convert", photograph().path("photo.ppm")};
        // The options stand between input and output because convert applies them in order to the
        // image already read.
        if (reduce)
            args.insert(args.end(), {"-dither", "FloydSteinberg", "-colors", "256"});
        args.push_back(photograph().path("magick.ppm"));
        const auto start = std::chrono::steady_clock::now();
        const bool ran = runProgram(args);
        const auto end = std::chrono::steady_clock::now();
        // A PPM of the photograph is its header and three bytes a pixel.
        std::error_code missing;
        // The error_code form doesn't throw. On failure it returns the largest uintmax_t, which
        // would pass the size test, so missing is tested as well.
        const auto bytes = std::filesystem::file_size(photograph().path("magick.ppm"), missing);
        if (!ran || missing || bytes < uintmax_t(kSide) * kSide * 3) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// One iteration in each of three repetitions, with only the aggregates reported. The statistic's
// name, "min", becomes the _min ending that Finalize looks for.
#define COLOUR_BENCH(b)                                                                        \
    BENCHMARK(b)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics( \
        "min", fastest)->ReportAggregatesOnly(true)

COLOUR_BENCH(MedianCut256);
COLOUR_BENCH(Octree256);
COLOUR_BENCH(OctreeAndDiffusion256);
// Manual time makes the library use the SetIterationTime values and adds /manual_time to the
// benchmark's name.
BENCHMARK_CAPTURE(PillowQuantize, mediancut, "mediancut")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(3)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(PillowQuantize, fastoctree, "fastoctree")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(3)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(MagickRun, dither, true)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(3)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(MagickRun, copy, false)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(3)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Iterations and repetitions are part of the name, so changing either at the registration
        // means changing these strings.
        const double median = timeOf("MedianCut256/iterations:1/repeats:3_min");
        const double octree = timeOf("Octree256/iterations:1/repeats:3_min");
        const double diffused = timeOf("OctreeAndDiffusion256/iterations:1/repeats:3_min");
        const double pillowMedian = timeOf("PillowQuantize/mediancut/iterations:1/repeats:3/manual_time_min");
        const double pillowOctree = timeOf("PillowQuantize/fastoctree/iterations:1/repeats:3/manual_time_min");
        const double magick = timeOf("MagickRun/dither/iterations:1/repeats:3/manual_time_min");
        const double copy = timeOf("MagickRun/copy/iterations:1/repeats:3/manual_time_min");
        auto line = [](const char* what, double ours, double peer) {
            // Without a positive peer time the ratio is printed as 0.00; 900 ms against 1200 ms
            // gives 0.75.
            std::printf("%-44s %10.1f %10.1f %8.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
        };
        std::printf("\nratio = our time / the peer's, fastest of three runs (goal: at most 1)\n");
        std::printf("%-44s %10s %10s %8s\n", "8000 x 8000 photograph, 256 colours", "ours ms", "peer ms", "ratio");
        line("median cut / Pillow median cut", median, pillowMedian);
        line("octree / Pillow fast octree", octree, pillowOctree);
        line("octree + diffusion / ImageMagick dithered", diffused, magick);
        // Taking away the plain copy leaves roughly convert's reduction and dithering alone.
        line("octree + diffusion / ImageMagick less copy", diffused, magick - copy);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] {
        // Children inherit these variables through environ, so they must be set before convert is
        // started. The last argument 0 keeps a thread limit the user has set, while the 1 below
        // replaces any configure path.
        setenv("MAGICK_THREAD_LIMIT", std::to_string(std::thread::hardware_concurrency()).c_str(), 0);
        setenv("MAGICK_CONFIGURE_PATH", photograph().path("").c_str(), 1);
        // This is only a message: each benchmark finds the same failure through ready() and skips
        // itself.
        if (!photograph().ok())
            std::fprintf(stderr, "the photograph could not be made (Pillow is needed)\n");
    });
}
