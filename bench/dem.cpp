// Reading a 3601 x 3601 geographic DEM (one arc-second, GDAL's USGSDEM writer) through the
// DEM codec: the first size query, which parses every profile, timed apart, and every row
// of the elevation frame, beside gdal_translate -of ENVI converting the same file in the
// same run (its process start included). Peak resident memory of both is reported; the
// peer's is the gdal_translate process's own. A table of ratios (ours / GDAL) closes the run.
#include "formats/geospatial/dem/dem_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/bench_support.h"
#include "bench/codec_rows.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSide = 3601;

// Runs a program to its end; false when it fails.
bool runProgram(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/vexi-dem-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        const std::string side = std::to_string(kSide);
        // A gradient with a plasma texture, in cells of one arc-second centred on whole seconds.
        m_ok = runProgram({"convert", "-size", side + "x" + side, "-seed", "7", "plasma:gray40-gray60",
                           "-colorspace", "Gray", "-depth", "16", path("source.png")}) &&
               runProgram({"gdal_translate", "-q", "-ot", "Int16", "-scale", "0", "65535", "0", "3000", "-a_srs",
                           "EPSG:4269", "-a_ullr", "-81.000138888888889", "41.000138888888889",
                           "-79.999861111111111", "39.999861111111111", path("source.png"), path("source.tif")}) &&
               runProgram({"gdal_translate", "-q", "-of", "USGSDEM", path("source.tif"), path("grid.dem")});
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    bool ok() const { return m_ok; }

private:
    std::string m_folder;
    bool m_ok = false;
};

Files& files()
{
    static Files made;
    return made;
}

double g_peerPeakMb = 0;

Pixa::FileSpecifier demFile()
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(files().path("grid.dem").c_str()), 0);
}

void DemFirstSizeQuery(benchmark::State& state)
{
    DemFormatCodec codec;
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(demFile()));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
        int height = 0;
        int width = 0;
        if (frame)
            frame->getSize(height, width);
        if (height != kSide || width != kSide) {
            state.SkipWithError("the DEM did not read");
            return;
        }
    }
}

void DemCodecRows(benchmark::State& state)
{
    DemFormatCodec codec;
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(demFile()));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
        if (readEveryRow(frame.get()) != kSide) {
            state.SkipWithError("no rows");
            return;
        }
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024;
}

void GdalToEnvi(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double peakMb = childPeakMb("gdal_translate -q -of ENVI '" + files().path("grid.dem") + "' '" +
                                          files().path("grid.envi") + "'");
        const auto end = std::chrono::steady_clock::now();
        if (peakMb < 0) {
            state.SkipWithError("gdal_translate failed");
            return;
        }
        g_peerPeakMb = std::max(g_peerPeakMb, peakMb);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["peak_RSS_MB"] = g_peerPeakMb;
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(DemFirstSizeQuery)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(DemCodecRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(GdalToEnvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double size = timeOf("DemFirstSizeQuery/iterations:1/repeats:5_min");
        const double ours = timeOf("DemCodecRows/iterations:1/repeats:5_min");
        const double gdal = timeOf("GdalToEnvi/iterations:1/repeats:5/manual_time_min");
        std::printf("\nratio = our time / GDAL's, fastest of five runs (goal: within 2)\n");
        std::printf("%-28s %10s %10s %8s\n", "3601 x 3601 DEM", "ours ms", "GDAL ms", "ratio");
        std::printf("%-28s %10.1f %10.1f %8.2f\n", "first size query", size, gdal, gdal > 0 ? size / gdal : 0.0);
        std::printf("%-28s %10.1f %10.1f %8.2f\n", "all rows of frame 0", ours, gdal, gdal > 0 ? ours / gdal : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] {
        if (!files().ok())
            std::fprintf(stderr, "the DEM could not be made (ImageMagick and GDAL are needed)\n");
    });
}
