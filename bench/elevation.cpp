// The elevation pipeline on a 10000 x 10000 Float32 DEM (10 m cells, 0-2000 m in
// decimetre steps, as DEMs of integer decimetres hold) beside GDAL in the same process,
// on one thread: slope, aspect, hillshade and 16 interpolated colour classes with a
// hillshade (GDAL: color-relief and hillshade, both timed) through GDALDEMProcessing into
// MEM datasets, and the statistics of the elevations through GDALComputeRasterStatistics,
// also on a monotonic ramp of distinct values, the worst case of a search tree of bins.
// Our rows are pulled one by one into one buffer; GDAL writes its whole result to memory.
// A table of time ratios (ours / GDAL) closes the run.
#include "bench/ratio_reporter.h"
#include "enabler/dem/area_filters.h"
#include "enabler/dem/float_stats.h"
#include "enabler/dem/viz_filter.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/whole_row_provider.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each DEM is kEdge x kEdge samples, 10^8 floats or 400 MB, and both DEMs stay in memory for the
// whole run.
constexpr int kEdge = 10000;
constexpr double kCell = 10;
constexpr double kMegapixels = double(kEdge) * kEdge / 1e6;
// The index is the job number: the benchmark argument, the switch cases of Ours and Gdal and the
// rows of the final table all rely on this order, and kJobs must equal the number of names.
const char* const kJobNames[] = {"slope", "aspect", "hillshade", "16 colours+shade", "stats", "stats ramp"};
constexpr int kJobs = 6;

struct Dems {
    std::vector<float> terrain;
    std::vector<float> ramp;
    Dems() : terrain(size_t(kEdge) * kEdge), ramp(size_t(kEdge) * kEdge)
    {
        for (int y = 0; y < kEdge; ++y)
            for (int x = 0; x < kEdge; ++x) {
                // The amplitudes sum to 950, so z stays between 50 and 1950 m.
                const double z = 1000 + 500 * std::sin(x * 0.0031) * std::cos(y * 0.0023) +
                                 300 * std::sin((x + 2 * y) * 0.013) + 150 * std::cos(x * 0.071 - y * 0.043);
                // Rounds to a decimetre: 1234.567 becomes 12345.67, then 12346, then 1234.6. The
                // terrain thus repeats a limited set of values, unlike the ramp.
                terrain[size_t(y) * kEdge + size_t(x)] = float(std::round(z * 10) / 10);
                // Rises 0.00002 m a sample, or 0.2 m a row. The product is worked in double
                // because index * 2000 reaches about 2e11, beyond an int.
                ramp[size_t(y) * kEdge + size_t(x)] = float((double(y) * kEdge + x) * 2000.0 / (double(kEdge) * kEdge));
            }
        // A few voids, as DEMs have.
        for (int y = 4000; y < 4100; ++y)
            for (int x = 7000; x < 7200; ++x)
                terrain[size_t(y) * kEdge + size_t(x)] = kVexiVoidFloat;
    }
};

// Built on the first call and kept until exit. FloatRows and the MEM datasets refer straight to
// these vectors, so they must not be resized or replaced while either is in use.
Dems& dems()
{
    static Dems d;
    return d;
}

// Serves the samples once from top to bottom. m_next never rewinds, so each iteration needs a new
// object.
class FloatRows : public PixaTest::WholeRowProvider {
public:
    explicit FloatRows(const std::vector<float>& samples) : m_samples(samples) {}
    void getNextRow(Pixa::DataBuffer& row) override
    {
        // There is no check for the end: the caller asks rowsRemaining() first and supplies a
        // buffer of at least bytesPerRow() bytes, here 40000.
        std::memcpy(row.data(), &m_samples[size_t(m_next++) * kEdge], size_t(kEdge) * 4);
    }
    int rowsRemaining() override { return kEdge - m_next; }
    Pixa::Size size() override { return Pixa::Size(kEdge, kEdge); }
    const Pixa::DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return kEdge * 4; }

private:
    const std::vector<float>& m_samples;
    Pixa::DataModel m_model{Pixa::DataModelAttributes::kGeneric, Pixa::DataModelAttributes::kThirtyTwoBit, 32};
    int m_next = 0;
};

// Pulls every row; false unless the rows were the DEM's, each a pixel a cell wide.
bool drain(Pixa::RowProviderInterface& rows)
{
    // Sized by the filter's output row, which may differ from the 4 bytes a pixel of the input,
    // and reused for each row.
    Pixa::DataBuffer row(rows.bytesPerRow());
    int count = 0;
    for (; rows.rowsRemaining() > 0; ++count) {
        rows.getNextRow(row);
        benchmark::DoNotOptimize(row.data());
    }
    // The output depth depends on the job, so the row size is only held to at least one byte a
    // pixel.
    return count == kEdge && rows.size().width == kEdge && rows.bytesPerRow() >= kEdge;
}

// 16 classes from 400 to 1900 m, colours round the wheel.
std::vector<Pixa::RgbColor> classColours()
{
    std::vector<Pixa::RgbColor> c;
    // Class 0 is (40, 255, 0) and class 15 is (235, 30, 26), the blue being 1050 % 256.
    for (int k = 0; k < 16; ++k)
        c.emplace_back(uint8_t(40 + 13 * k), uint8_t(255 - 15 * k), uint8_t((k * 70) % 256), 255);
    return c;
}

// Entry k belongs to entry k of classColours(). Both must keep the 16 entries that the data model
// is told of and that colourFile() walks in step.
std::vector<double> classBreaks()
{
    std::vector<double> b;
    for (int k = 0; k < 16; ++k)
        b.push_back(400 + 100 * k);
    return b;
}

// Building the chain and pulling its rows are both inside the timed loop, since a chain can be
// read only once.
void Ours(benchmark::State& state)
{
    const int job = int(state.range(0));
    // About unit length and pointing down: 0.6290 is the sine of 38.97 degrees, the altitude
    // passed to GDAL's hillshade as -alt.
    const Pixa::Point3d light{0.5497, -0.5497, -0.6290};
    for (auto _ : state) {
        std::unique_ptr<Pixa::RowProviderInterface> rows;
        switch (job) {
        case 0:
            rows.reset(new VexiDemSlopeFilter(new FloatRows(dems().terrain), kCell, kCell, VexiDemSlopeFilter::kDegrees));
            break;
        case 1:
            rows.reset(new VexiDemAspectFilter(new FloatRows(dems().terrain), kCell, kCell, 270,
                                               VexiDemAspectFilter::kClockwise));
            break;
        case 2:
            rows.reset(new VexiDemShadeFilter(new FloatRows(dems().terrain), kCell, kCell, 1, light));
            break;
        case 3: {
            const auto colours = classColours();
            const auto breaks = classBreaks();
            // The model, rgb and both vectors end with this block, before drain() pulls a row, so
            // the rows returned must not depend on them.
            VexiDemDataModel model(true, true, 0, 16, colours.data(), breaks.data(),
                                   Pixa::DataModel(Pixa::DataModelAttributes::kGeneric,
                                                   Pixa::DataModelAttributes::kThirtyTwoBit, 32));
            model.setCellWidth(kCell);
            model.setCellHeight(kCell);
            Pixa::RgbModel rgb;
            rows.reset(model.getModelConversionTo(&rgb, new FloatRows(dems().terrain)));
            break;
        }
        // Jobs 4 and 5 differ only in their input. The statistics take the rows themselves,
        // leaving nothing to drain.
        default: {
            FloatRows input(job == 4 ? dems().terrain : dems().ramp);
            VexiFloatStats stats(&input, 0.005f);
            state.counters["bins"] = double(stats.numBins());
            benchmark::DoNotOptimize(stats.maxValue());
            // The negated comparison also rejects a NaN minimum or maximum, which a plain "less
            // than" would let through.
            if (stats.numBins() == 0 || !(stats.maxValue() >= stats.minValue())) {
                state.SkipWithError("no statistics");
                return;
            }
            // Goes to the next iteration; falling through would hand drain() a null pointer.
            continue;
        }
        }
        if (!drain(*rows)) {
            state.SkipWithError("the rows are not the DEM's");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wraps the samples without copying them, so the vector must outlive the dataset. The caller
// closes the handle, which is null if GDAL cannot open it.
GDALDatasetH memoryDataset(const std::vector<float>& samples)
{
    char name[256];
    std::snprintf(name, sizeof name, "MEM:::DATAPOINTER=%p,PIXELS=%d,LINES=%d,BANDS=1,DATATYPE=Float32",
                  static_cast<const void*>(samples.data()), kEdge, kEdge);
    GDALDatasetH dataset = GDALOpen(name, GA_Update);
    if (!dataset)
        return nullptr;
    // North-up: the row step is negative because northing falls down the image. GDAL takes the 10
    // m cell size for its gradients from here.
    double transform[6] = {500000, kCell, 0, 4400000, 0, -kCell};
    GDALSetGeoTransform(dataset, transform);
    // Keeps the voids in the terrain out of GDAL's statistics and gradients.
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), double(kVexiVoidFloat));
    return dataset;
}

// Written once, on first use; the process id keeps simultaneous runs apart. main() removes it.
std::string colourFile()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / ("vexi-bench-colours-" + std::to_string(getpid()) + ".txt")).string();
        FILE* f = std::fopen(p.c_str(), "w");
        const auto colours = classColours();
        const auto breaks = classBreaks();
        // One "elevation red green blue" line a class, starting "400 40 255 0" and "500 53 240
        // 70".
        for (size_t k = 0; k < colours.size(); ++k)
            std::fprintf(f, "%g %d %d %d\n", breaks[k], colours[k].red, colours[k].green, colours[k].blue);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Takes the options by value because it adds to them. True only if GDAL reports no error and the
// result has the DEM's full size.
bool demProcessing(GDALDatasetH source, const char* what, std::vector<const char*> options, const char* colours = nullptr)
{
    options.insert(options.begin(), {"-of", "MEM", "-q"});
    // GDAL reads the options as an argv-style list, which ends at a null pointer.
    options.push_back(nullptr);
    GDALDEMProcessingOptions* parsed = GDALDEMProcessingOptionsNew(const_cast<char**>(options.data()), nullptr);
    int failed = 0;
    GDALDatasetH out = GDALDEMProcessing("", source, what, colours, parsed, &failed);
    GDALDEMProcessingOptionsFree(parsed);
    if (!out)
        return false;
    const bool whole = GDALGetRasterXSize(out) == kEdge && GDALGetRasterYSize(out) == kEdge;
    // Frees the result inside the timed call, so results do not pile up over iterations.
    GDALClose(out);
    return !failed && whole;
}

void Gdal(benchmark::State& state)
{
    const int job = int(state.range(0));
    // Opened once, outside the timed loop, and shared by the iterations.
    GDALDatasetH source = memoryDataset(job == 5 ? dems().ramp : dems().terrain);
    if (!source) {
        state.SkipWithError("no MEM dataset");
        return;
    }
    for (auto _ : state) {
        bool done = true;
        switch (job) {
        case 0:
            done = demProcessing(source, "slope", {});
            break;
        case 1:
            done = demProcessing(source, "aspect", {});
            break;
        case 2:
            done = demProcessing(source, "hillshade", {"-alg", "ZevenbergenThorne", "-alt", "38.9734"});
            break;
        case 3:
            done = demProcessing(source, "color-relief", {}, colourFile().c_str()) &&
                   demProcessing(source, "hillshade", {"-alg", "ZevenbergenThorne", "-alt", "38.9734"});
            break;
        default: {
            double minimum, maximum, mean, deviation;
            // FALSE asks for exact statistics rather than an estimate from a subset. The
            // comparison runs only after CE_None, when the values have been set.
            done = GDALComputeRasterStatistics(GDALGetRasterBand(source, 1), FALSE, &minimum, &maximum, &mean,
                                               &deviation, nullptr, nullptr) == CE_None &&
                   maximum >= minimum;
            benchmark::DoNotOptimize(mean);
            break;
        }
        }
        if (!done) {
            state.SkipWithError("GDAL failed");
            // Leaves the loop rather than the function, so the source is still closed.
            break;
        }
    }
    GDALClose(source);
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Ours)->DenseRange(0, kJobs - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Gdal)->DenseRange(0, kJobs - 1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Must match the names the library builds from the registrations above, such as
// "Ours/3/iterations:2". Changing Iterations(2) there means changing the suffix here.
std::string runName(const char* peer, int job)
{
    return std::string(peer) + "/" + std::to_string(job) + "/iterations:2";
}

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nGDAL on one thread in this process; ratio = our time / GDAL's\n");
        std::printf("%-18s %9s %9s %8s\n", "job", "ours ms", "gdal ms", "ratio");
        for (int j = 0; j < kJobs; ++j) {
            const double ours = timeOf(runName("Ours", j));
            const double gdal = timeOf(runName("Gdal", j));
            // With GDAL at 1200 ms and ours at 900 ms the ratio is 0.75; without a GDAL time it
            // prints 0.00.
            std::printf("%-18s %9.1f %9.1f %8.2f\n", kJobNames[j], ours, gdal, gdal > 0 ? ours / gdal : 0.0);
        }
    }
};

// Drivers must be registered before memoryDataset() opens anything. Calling dems() here keeps
// filling the DEMs out of the first measurement.
void prepare()
{
    CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    GDALAllRegister();
    dems();
}

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    const int result = runBenchmarks(argc, argv, reporter, prepare);
    // If no run needed the colour file, this call first writes it and then removes it.
    std::remove(colourFile().c_str());
    GDALDestroyDriverManager();
    return result;
}
