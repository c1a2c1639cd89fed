// Reading a 3601 x 3601 geographic DEM (one arc-second, GDAL's USGSDEM writer) through the
// DEM codec: the first size query, which parses every profile, timed apart, and every row
// of the elevation frame, beside gdal_translate -of ENVI converting the same file in the
// same run (its process start included). Peak resident memory of both is reported; the
// peer's is the gdal_translate process's own. Then the colour rows of frame 0 in its slope,
// aspect and hill-shade modes on a 10000 x 10000 UTM DEM (30 m cells, written by GDAL's
// USGSDEM driver), its grid read once beforehand, beside GDALDEMProcessing (slope, aspect,
// Zevenbergen-Thorne hillshade) into MEM datasets from a MEM copy of the same grid, one
// thread each; our rows are coloured too, GDAL's are floats and gray levels. A table of
// ratios (ours / GDAL) closes the run.
#include "formats/geospatial/dem/dem_display_frame.h"
#include "formats/geospatial/dem/dem_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/bench_support.h"
#include "bench/codec_rows.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    // The grid as 16-bit samples, a row of the profiles' length each.
    std::error_code missing;
    if (std::filesystem::file_size(files().path("grid.envi"), missing) != uintmax_t(kSide) * kSide * 2 || missing)
        state.SkipWithError("gdal_translate's grid is not the DEM's size");
    state.counters["peak_RSS_MB"] = g_peerPeakMb;
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

constexpr int kVizEdge = 10000;
const char* const kVizJobs[] = {"slope", "aspect", "hill shade"};

// The large DEM: GDAL writes it from a MEM grid of smooth hills and ridges in whole metres;
// GDAL's side reads it back into MEM, ours opens it through the codec and reads its grid.
class VizFiles {
public:
    VizFiles()
    {
        char pattern[] = "/tmp/vexi-dem-viz-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        m_dem = m_folder + "/big.dem";
        GDALDatasetH grid = GDALCreate(GDALGetDriverByName("MEM"), "", kVizEdge, kVizEdge, 1, GDT_Int16, nullptr);
        if (!grid || m_folder.empty())
            return;
        std::vector<int16_t> row(kVizEdge);
        for (int y = 0; y < kVizEdge; ++y) {
            for (int x = 0; x < kVizEdge; ++x)
                row[size_t(x)] = int16_t(std::lround(1000 + 500 * std::sin(x * 0.0031) * std::cos(y * 0.0023) +
                                                     300 * std::sin((x + 2 * y) * 0.013) +
                                                     150 * std::cos(x * 0.071 - y * 0.043)));
            if (GDALRasterIO(GDALGetRasterBand(grid, 1), GF_Write, 0, y, kVizEdge, 1, row.data(), kVizEdge, 1,
                             GDT_Int16, 0, 0) != CE_None)
                return;
        }
        double transform[6] = {499985, 30, 0, 4400015 + 30.0 * kVizEdge, 0, -30};
        GDALSetGeoTransform(grid, transform);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 26917);
        GDALSetSpatialRef(grid, srs);
        OSRDestroySpatialReference(srs);
        GDALDatasetH dem = GDALCreateCopy(GDALGetDriverByName("USGSDEM"), m_dem.c_str(), grid, FALSE, nullptr,
                                          nullptr, nullptr);
        GDALClose(grid);
        if (!dem)
            return;
        GDALClose(dem);
        GDALDatasetH opened = GDALOpen(m_dem.c_str(), GA_ReadOnly);
        if (!opened)
            return;
        m_memory = GDALCreateCopy(GDALGetDriverByName("MEM"), "", opened, FALSE, nullptr, nullptr, nullptr);
        GDALClose(opened);
        m_file.reset(m_codec.openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(m_dem.c_str()), 0)));
        m_frame.reset(m_file ? m_file->openFrame(0) : nullptr);
        int height = 0;
        int width = 0;
        if (m_frame)
            m_frame->getSize(height, width);
        m_ok = m_memory && height == kVizEdge && width >= kVizEdge;
    }
    ~VizFiles()
    {
        m_frame.reset();
        m_file.reset();
        if (m_memory)
            GDALClose(m_memory);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    bool ok() const { return m_ok; }
    Pixa::ReadImageFileFrameInterface* frame() { return m_frame.get(); }
    GDALDatasetH memory() const { return m_memory; }

private:
    std::string m_folder;
    std::string m_dem;
    DemFormatCodec m_codec;
    std::unique_ptr<Pixa::ReadImageFileInterface> m_file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> m_frame;
    GDALDatasetH m_memory = nullptr;
    bool m_ok = false;
};

VizFiles& vizFiles()
{
    static VizFiles made;
    return made;
}

void DemColourRows(benchmark::State& state)
{
    const int job = int(state.range(0));
    if (!vizFiles().ok()) {
        state.SkipWithError("the large DEM could not be made");
        return;
    }
    auto& display = dynamic_cast<DemDisplayFrame&>(*vizFiles().frame());
    display.setDisplayMode(job == 0 ? DemDisplayFrame::kSlope : job == 1 ? DemDisplayFrame::kAspect
                                                                         : DemDisplayFrame::kElevation);
    display.setHillShading(job == 2);
    display.setVerticalExaggeration(1);
    for (auto _ : state)
        if (readEveryRow(vizFiles().frame()) != kVizEdge) {
            state.SkipWithError("no rows");
            return;
        }
    display.setDisplayMode(DemDisplayFrame::kRawData);
}

void GdalDemProcessing(benchmark::State& state)
{
    const int job = int(state.range(0));
    if (!vizFiles().ok()) {
        state.SkipWithError("the large DEM could not be made");
        return;
    }
    std::vector<const char*> options{"-of", "MEM", "-q"};
    if (job == 2)
        options.insert(options.end(), {"-alg", "ZevenbergenThorne", "-alt", "38.9734"});
    options.push_back(nullptr);
    GDALDEMProcessingOptions* parsed = GDALDEMProcessingOptionsNew(const_cast<char**>(options.data()), nullptr);
    const char* what = job == 0 ? "slope" : job == 1 ? "aspect" : "hillshade";
    for (auto _ : state) {
        int failed = 0;
        GDALDatasetH out = GDALDEMProcessing("", vizFiles().memory(), what, nullptr, parsed, &failed);
        // The grid's size, as GDAL reads the DEM.
        const bool whole = out && GDALGetRasterXSize(out) == GDALGetRasterXSize(vizFiles().memory()) &&
                           GDALGetRasterYSize(out) == GDALGetRasterYSize(vizFiles().memory());
        if (out)
            GDALClose(out);
        if (!whole || failed) {
            state.SkipWithError("GDAL failed or made another size");
            break;
        }
    }
    GDALDEMProcessingOptionsFree(parsed);
}

BENCHMARK(DemFirstSizeQuery)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(DemCodecRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(GdalToEnvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(DemColourRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GdalDemProcessing)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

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
        std::printf("\n%-28s %10s %10s %8s   (goal: at most 1)\n", "10000 x 10000 DEM, 1 thread", "ours ms",
                    "GDAL ms", "ratio");
        for (int job = 0; job < 3; ++job) {
            const double mine = timeOf("DemColourRows/" + std::to_string(job) + "/iterations:2");
            const double theirs = timeOf("GdalDemProcessing/" + std::to_string(job) + "/iterations:2");
            std::printf("%-28s %10.1f %10.1f %8.2f\n", kVizJobs[job], mine, theirs, theirs > 0 ? mine / theirs : 0.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    GDALAllRegister();
    return runBenchmarks(argc, argv, reporter, [] {
        if (!files().ok())
            std::fprintf(stderr, "the DEM could not be made (ImageMagick and GDAL are needed)\n");
    });
}
