// Reading a 3601 x 3601 geographic DEM (one arc-second, GDAL's USGSDEM writer) through the
// DEM codec: the first size query, which parses every profile, timed apart, and every row
// of the elevation frame, beside gdal_translate -of ENVI converting the same file in the
// same run (its process start included). Peak resident memory of both is reported; the
// peer's is the gdal_translate process's own. Then the colour rows of frame 0 in its slope,
// aspect and hill-shade modes on a 10000 x 10000 UTM DEM (30 m cells, written by GDAL's
// USGSDEM driver; the gray levels of VEXI_BENCH_PICTURE when it is given), its grid read
// once beforehand, beside GDALDEMProcessing (slope, aspect, Zevenbergen-Thorne hillshade)
// into MEM datasets from a MEM copy of the same grid, one thread each; our rows are
// coloured too, GDAL's are floats and gray levels. Every timed run sums its rows and
// compares the sum with one taken untimed beforehand: the elevation rows' after they were
// found equal to GDAL's reading of the file, the colour rows' from a first reading. A
// table of ratios (ours / GDAL) closes the run, "failed" in place of a ratio whose runs
// failed their check.
#include "formats/geospatial/dem/dem_display_frame.h"
#include "formats/geospatial/dem/dem_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/bench_support.h"
#include "bench/codec_rows.h"
#include "bench/picture_file.h"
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
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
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

// Every row of the frame and the checksum of their bytes; false unless there were count.
bool rowsSummed(Pixa::ReadImageFileFrameInterface* frame, int count, uint32_t& sum)
{
    sum = 0;
    return readEveryRow(frame, [&sum](const uint8_t* row, size_t bytes) { sum = checksumOf(sum, row, bytes); }) ==
           count;
}

// The elevations as GDAL reads the same file: row r of the frame is profile r, GDAL's
// column r, and its cell c lies c cells north of the grid's southern edge.
bool rowsAreGdalElevations(Pixa::ReadImageFileFrameInterface* frame)
{
    GDALDatasetH grid = GDALOpen(files().path("grid.dem").c_str(), GA_ReadOnly);
    std::vector<float> elevations(size_t(kSide) * kSide);
    bool same = grid && GDALGetRasterXSize(grid) == kSide && GDALGetRasterYSize(grid) == kSide &&
                GDALRasterIO(GDALGetRasterBand(grid, 1), GF_Read, 0, 0, kSide, kSide, elevations.data(), kSide,
                             kSide, GDT_Float32, 0, 0) == CE_None;
    if (grid)
        GDALClose(grid);
    int r = 0;
    const int rows = readEveryRow(frame, [&](const uint8_t* row, size_t bytes) {
        for (int c = 0; same && c < kSide; ++c) {
            float z;
            std::memcpy(&z, row + 4 * size_t(c), 4);
            same = bytes >= size_t(kSide) * 4 && z == elevations[size_t(kSide - 1 - c) * kSide + size_t(r)];
        }
        ++r;
    });
    return same && rows == kSide;
}

void DemCodecRows(benchmark::State& state)
{
    DemFormatCodec codec;
    auto open = [&codec] {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(demFile()));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
        return std::make_pair(std::move(file), std::move(frame));
    };
    // Untimed, once: the rows against GDAL's elevations; each timed run then checks its
    // own rows against their checksum.
    static uint32_t checked = 0;
    static bool haveChecked = false;
    if (!haveChecked) {
        const auto opened = open();
        if (!rowsAreGdalElevations(opened.second.get()) || !rowsSummed(opened.second.get(), kSide, checked)) {
            state.SkipWithError("the rows are not the elevations GDAL reads");
            return;
        }
        haveChecked = true;
    }
    for (auto _ : state) {
        const auto opened = open();
        uint32_t sum = 0;
        if (!rowsSummed(opened.second.get(), kSide, sum) || sum != checked) {
            state.SkipWithError("the rows differ from the checked ones");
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

// The large DEM's elevation in metres at a cell: smooth hills and ridges, or the gray levels
// of the picture VEXI_BENCH_PICTURE names (see picture_file.h), repeated, as 0 to 2000 m.
double elevationAt(int x, int y)
{
    if (const PictureFile* picture = PictureFile::given())
        return 2000 * picture->level(x, y, 1);
    return 1000 + 500 * std::sin(x * 0.0031) * std::cos(y * 0.0023) + 300 * std::sin((x + 2 * y) * 0.013) +
           150 * std::cos(x * 0.071 - y * 0.043);
}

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
                row[size_t(x)] = int16_t(std::lround(elevationAt(x, y)));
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
    // Untimed, once per mode: the checksum of the colour rows, which every timed run must
    // give again. GDAL's floats and gray levels are no measure of our colours.
    static uint32_t checked[3];
    static bool haveChecked[3];
    if (!haveChecked[job]) {
        if (!rowsSummed(vizFiles().frame(), kVizEdge, checked[job])) {
            state.SkipWithError("no rows");
            return;
        }
        haveChecked[job] = true;
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        if (!rowsSummed(vizFiles().frame(), kVizEdge, sum) || sum != checked[job]) {
            state.SkipWithError("the rows differ from the first reading's");
            return;
        }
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
        // A run that failed its check has no time, and no ratio.
        auto line = [](const char* what, double mine, double theirs) {
            if (mine > 0 && theirs > 0)
                std::printf("%-28s %10.1f %10.1f %8.2f\n", what, mine, theirs, mine / theirs);
            else
                std::printf("%-28s %s\n", what, "failed");
        };
        std::printf("\nratio = our time / GDAL's, fastest of five runs (goal: within 2)\n");
        std::printf("%-28s %10s %10s %8s\n", "3601 x 3601 DEM", "ours ms", "GDAL ms", "ratio");
        line("first size query", size, gdal);
        line("all rows of frame 0", ours, gdal);
        // Both sides compute on this thread: its processor time is the steadier figure on a
        // loaded machine.
        std::printf("\n%-28s %10s %10s %8s %10s   (goal: at most 1)\n", "10000 x 10000 DEM, 1 thread", "ours ms",
                    "GDAL ms", "ratio", "cpu ratio");
        for (int job = 0; job < 3; ++job) {
            const std::string ours = "DemColourRows/" + std::to_string(job) + "/iterations:2";
            const std::string gdal = "GdalDemProcessing/" + std::to_string(job) + "/iterations:2";
            const double mine = timeOf(ours), theirs = timeOf(gdal);
            if (mine > 0 && theirs > 0)
                std::printf("%-28s %10.1f %10.1f %8.2f %10.2f\n", kVizJobs[job], mine, theirs, mine / theirs,
                            cpuTimeOf(gdal) > 0 ? cpuTimeOf(ours) / cpuTimeOf(gdal) : 0.0);
            else
                std::printf("%-28s %s\n", kVizJobs[job], "failed");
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
