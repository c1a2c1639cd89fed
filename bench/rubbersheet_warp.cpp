// Rubber sheeting an 8192 x 8192 gray or RGB image (or the picture VEXI_BENCH_PICTURE
// names, repeated to that size) through a polynomial of order 1 to 3
// fitted to 10 or 200 control points: our prepared inverse and row provider filling a new
// tiled image, beside GDAL's warper (GDALWarp between MEM datasets, nearest sampling,
// exact transformation, one thread) on the same pixels and control points in the same
// run. The triangles of 50 and 200 control points go beside GDAL's thin-plate spline
// (-tps), its nearest piecewise counterpart. A table of ratios (ours / GDAL's) closes the
// run.
#include "hostext/raster/rubbersheet/rs_polynomial.h"
#include "hostext/raster/rubbersheet/rs_transform.h"
#include "hostext/raster/rubbersheet/rs_triangular_linear.h"

#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/session/session.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Both sources, the range of the control points and the image size given to the models all take
// this side, so they change together.
constexpr int kSide = 8192;
const std::vector<int> kGcpCounts = {10, 200};
const std::vector<int> kTriangleCounts = {50, 200};

// The two arrays pair up by index: source[i] lands on destination[i]. Both hold pixel-centre
// coordinates with y downwards; gdalWarp converts them to GDAL's edge-based ones.
struct ControlPoints {
    DrArray<DrGePoint2d> source;
    DrArray<DrGePoint2d> destination;
};

// A slight turn and bend of the whole image, sampled at random points.
ControlPoints controlPoints(int count)
{
    // The count is the seed, so our benchmark and its GDAL peer, which each call this on their
    // own, get the same points for the same count.
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> coordinate(0.0, kSide - 1.0);
    ControlPoints points;
    for (int i = 0; i < count; ++i) {
        const double x = coordinate(random), y = coordinate(random);
        points.source.append({x, y});
        // The source's (0, 0) goes to (40, 300) and (8191, 0) to about (8198.2, 945.5). The x * y
        // and x * x terms are of second degree, so an order 1 fit can only approximate the
        // mapping, while orders 2 and 3 have the terms to follow it.
        points.destination.append({40 + 0.996 * x - 0.087 * y + 2e-6 * x * y, 300 + 0.087 * x + 0.996 * y - 1e-6 * x * x});
    }
    return points;
}

// A pixel of the source, red in the low byte: ramps and a pattern, or the picture
// VEXI_BENCH_PICTURE names, repeated (see picture_file.h). The gray source takes the red.
uint32_t pixelAt(int x, int y)
{
    if (const PictureFile* picture = PictureFile::given())
        return uint32_t(picture->sample(x, y, 0)) | uint32_t(picture->sample(x, y, 1)) << 8 |
               uint32_t(picture->sample(x, y, 2)) << 16;
    // At x = 100, y = 50: red is 850 & 255 = 82, green 100 ^ 50 = 86 and blue 50, packed as
    // 0x325652. The top byte stays 0.
    return uint32_t((x * 7 + y * 3) & 255) | uint32_t((x ^ y) & 255) << 8 | uint32_t(y & 255) << 16;
}

// The same pixels for both: ours in a tiled image, GDAL's in a MEM dataset.
class Sources {
public:
    // The session is created before make() builds the first image and is given the temporary
    // folder, so the folder has to exist by then. mkdtemp writes the final name over the X's in
    // place, hence the writable pattern.
    Sources()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-warp-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            mFolder = pattern;
        Pixa::createSession(mFolder.c_str());
        GDALAllRegister();
        for (bool rgb : {false, true})
            make(rgb);
    }
    // The order matters: the images are cleared by hand because members are destroyed after this
    // body, when the session would already be gone. The folder goes last, once the session that
    // was given it has ended; the error_code overload keeps a failed removal from throwing.
    ~Sources()
    {
        for (auto& [rgb, dataset] : mDatasets)
            GDALClose(dataset);
        mImages.clear();
        Pixa::destroySession();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Both accessors lend what this object owns, so callers must not delete or close it. The
    // constructor fills both keys, so at() finds either.
    Pixa::Image* image(bool rgb) { return mImages.at(rgb).get(); }
    GDALDatasetH dataset(bool rgb) { return mDatasets.at(rgb); }

private:
    // Fills both images in one pass, row by row, from the same pixelAt values, so that neither
    // side of the comparison gets different input.
    void make(bool rgb)
    {
        std::unique_ptr<Pixa::DataModel> model;
        if (rgb)
            model = std::make_unique<Pixa::RgbModel>();
        else
            model = std::make_unique<Pixa::RgbGrayModel>();
        const int bands = rgb ? 3 : 1;
        auto image = std::make_unique<Pixa::Image>(Pixa::Size(kSide, kSide), model.get(),
                                                   Pixa::ImagePixel(rgb ? Pixa::DataModelAttributes::kRgb
                                                                        : Pixa::DataModelAttributes::kGray),
                                                   Pixa::DataModelAttributes::kTileDefault);
        GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("MEM"), "", kSide, kSide, bands, GDT_Byte, nullptr);
        std::unique_ptr<Pixa::ImageContext> context(image->createContext(Pixa::kReadWriteAccess, 4));
        std::vector<uint32_t> row(kSide);
        std::vector<uint8_t> band(kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x)
                row[size_t(x)] = pixelAt(x, y);
            if (rgb) {
                context->putRow(y, 0, kSide, row.data());
            } else {
                // The cast keeps the low byte, which is the red that the gray image takes.
                for (int x = 0; x < kSide; ++x)
                    band[size_t(x)] = uint8_t(row[size_t(x)]);
                context->putRow(y, 0, kSide, band.data());
            }
            for (int b = 0; b < bands; ++b) {
                // Band b is bits 8b to 8b + 7: 0x325652 gives 0x52, 0x56 and 0x32. A gray image
                // has b = 0 alone and so gets the same red byte as ours. GDAL counts bands from 1,
                // hence b + 1 below.
                for (int x = 0; x < kSide; ++x)
                    band[size_t(x)] = uint8_t(row[size_t(x)] >> (8 * b));
                if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Write, 0, y, kSide, 1, band.data(), kSide, 1,
                                 GDT_Byte, 0, 0) != CE_None)
                    std::fprintf(stderr, "GDAL refused a row\n");
            }
        }
        context->flush();
        // Moving the unique_ptr leaves the image itself where it is, so the context, which lives
        // until the end of this function, still belongs to a live image.
        mImages[rgb] = std::move(image);
        mDatasets[rgb] = dataset;
    }

    std::string mFolder;
    std::map<bool, std::unique_ptr<Pixa::Image>> mImages;
    // Keyed like mImages, false for gray and true for RGB. These are plain handles, which the
    // destructor has to close.
    std::map<bool, GDALDatasetH> mDatasets;
};

Sources& sources()
{
    // Built on the first call and kept until after main returns. The benchmarks call sources()
    // ahead of their timing loops, so building the images never counts as warping time.
    static Sources all;
    return all;
}

// The prepared model's rows filling a new tiled image of the output size.
bool warpOnce(benchmark::State& state, Pixa::Image* source, VexiRsTransformation& model, int w, int h)
{
    // The provider gets the source and the model by address. Both outlive result, which is
    // destroyed on return and so within the timed iteration.
    auto* rows = new RsTransform(w, h, source, &model);
    rows->setUseFastEvaluation(true);
    Pixa::Image result(rows, Pixa::DataModelAttributes::kTileDefault);
    benchmark::DoNotOptimize(result);
    // A 0 x 0 result would match a 0 x 0 model, so sizes that are not positive are refused on
    // their own. On false the caller has to leave its loop, as the state is already marked as
    // skipped.
    if (w <= 0 || h <= 0 || Pixa::Image::rep(result)->size().width != w || Pixa::Image::rep(result)->size().height != h) {
        state.SkipWithError("not the model's output size");
        return false;
    }
    return true;
}

// The triangles of the control points over the source, their output box and its size in
// pixels.
void triangleOutput(VexiRsTriangularLinear& model, const ControlPoints& points, PAPERRECT& box, int& w, int& h)
{
    // The points and the image size go in before the extents are asked for, since the box is that
    // of the whole source under this mapping.
    model.setControlPoints(points.source, points.destination);
    model.setImageSize(kSide, kSide);
    model.getTransformedPixelExtents(box);
    // The box runs from pixel centre to pixel centre, so the count is the distance plus 1; the
    // other 0.5 makes the cast round to nearest. From 40 to 8198.2 the distance is 8158.2, and
    // 8159.7 is cut to 8159 pixels.
    w = int(box.maxX - box.minX + 1.5);
    h = int(box.maxY - box.minY + 1.5);
}

// Arguments: RGB (0 gray, 1 RGB), number of control points, order.
void Ours(benchmark::State& state)
{
    const bool rgb = state.range(0) != 0;
    const ControlPoints points = controlPoints(int(state.range(1)));
    Pixa::Image* source = sources().image(rgb);
    for (auto _ : state) {
        // A new model in each iteration puts the fit, the preparation of the inverse and the
        // filling of the image all into the measured time.
        VexiRsPolynomial model;
        model.setControlPoints(points.source, points.destination);
        model.setImageSize(kSide, kSide);
        // The degree is set before the inverse is prepared, and a failed setDegree skips
        // prepareInverse.
        if (model.setDegree(int(state.range(2))) != eOk || model.prepareInverse() != eOk) {
            state.SkipWithError("the fit failed");
            return;
        }
        int w = 0, h = 0;
        model.outputSize(w, h);
        if (!warpOnce(state, source, model, w, h))
            return;
    }
}

// Arguments: RGB, number of control points.
void OursTriangles(benchmark::State& state)
{
    const bool rgb = state.range(0) != 0;
    const ControlPoints points = controlPoints(int(state.range(1)));
    Pixa::Image* source = sources().image(rgb);
    for (auto _ : state) {
        VexiRsTriangularLinear model;
        PAPERRECT box;
        int w = 0, h = 0;
        // Triangulation and output box are inside the loop, so they count towards our time;
        // GdalTps makes the same call before its loop, where it costs GDAL nothing.
        triangleOutput(model, points, box, w, h);
        if (model.prepareInverse() != eOk) {
            state.SkipWithError("the fit failed");
            return;
        }
        if (!warpOnce(state, source, model, w, h))
            return;
    }
}

// GDALWarp onto the grid of our output box, with the transformer's arguments given.
void gdalWarp(benchmark::State& state, bool rgb, const ControlPoints& points, const PAPERRECT& box, int w, int h,
              const std::vector<std::string>& transformer)
{
    GDALDatasetH source = sources().dataset(rgb);
    std::vector<GDAL_GCP> gcps(size_t(points.source.length()));
    // Sized once and never grown: the GCPs below point into these strings, and short strings keep
    // their characters inside the object, so a reallocation would leave those pointers dangling.
    std::vector<std::string> ids(gcps.size());
    for (size_t i = 0; i < gcps.size(); ++i) {
        ids[i] = std::to_string(i);
        const DrGePoint2d& s = points.source[int(i)];
        const DrGePoint2d& d = points.destination[int(i)];
        // GDAL measures from pixel edges, so a centre is 0.5 further on, and its map y points up,
        // so the destination's y is negated. Source (0, 0) with destination (40, 300) becomes
        // pixel (0.5, 0.5) at map (40.5, -300.5).
        gcps[i] = {ids[i].data(), ids[i].data(), s.x + 0.5, s.y + 0.5, d.x + 0.5, -(d.y + 0.5), 0.0};
    }
    // The dataset is shared by all the GDAL cases of this colour kind, so each call replaces the
    // control points the previous one left.
    GDALSetGCPs(source, int(gcps.size()), gcps.data(), "");
    // -te takes xmin, ymin, xmax, ymax. With y negated the box's lower edge comes first: minY =
    // 300 and h = 1000 give -1300 and -300. At -tr 1 1 a map unit is one pixel, so this extent is
    // w by h pixels.
    std::vector<std::string> args = {"-of", "MEM", "-r", "near", "-et", "0", "-tr", "1", "1", "-te",
                                     std::to_string(box.minX), std::to_string(-(box.minY + h)),
                                     std::to_string(box.minX + w), std::to_string(-box.minY), "-wo", "NUM_THREADS=1",
                                     "-q"};
    args.insert(args.end(), transformer.begin(), transformer.end());
    // These pointers reach into args, which must not change from here on. The list ends in a null
    // pointer, as GDAL's string lists do.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Parsed once and reused by every iteration, so reading the arguments is not timed.
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(argv.data(), nullptr);
    for (auto _ : state) {
        int failed = 0;
        GDALDatasetH out = GDALWarp("", nullptr, 1, &source, options, &failed);
        // The size is read before the dataset is closed; a null result counts as a wrong size.
        const bool sized = out && GDALGetRasterXSize(out) == w && GDALGetRasterYSize(out) == h;
        if (out)
            GDALClose(out);
        // Leaves by break, not return, so that the options are still freed below.
        if (!sized || failed) {
            state.SkipWithError("GDALWarp failed or made another size");
            break;
        }
    }
    GDALWarpAppOptionsFree(options);
}

// Our model is fitted here for the output grid alone, before gdalWarp's loop, so its cost stays
// out of GDAL's time.
void Gdal(benchmark::State& state)
{
    const ControlPoints points = controlPoints(int(state.range(1)));
    // Our output's extents, for the same output grid.
    VexiRsPolynomial model;
    model.setControlPoints(points.source, points.destination);
    model.setImageSize(kSide, kSide);
    model.setDegree(int(state.range(2)));
    PAPERRECT box;
    model.getTransformedPixelExtents(box);
    model.prepareInverse();
    int w = 0, h = 0;
    model.outputSize(w, h);
    gdalWarp(state, state.range(0) != 0, points, box, w, h, {"-order", std::to_string(state.range(2))});
}

void GdalTps(benchmark::State& state)
{
    const ControlPoints points = controlPoints(int(state.range(1)));
    VexiRsTriangularLinear model;
    PAPERRECT box;
    int w = 0, h = 0;
    triangleOutput(model, points, box, w, h);
    // The spline is resampled onto the triangles' box, whatever its own extent would be, so both
    // sides fill the same number of pixels.
    gdalWarp(state, state.range(0) != 0, points, box, w, h, {"-tps"});
}

// The order of the arguments is both the index for state.range and the order in the benchmark's
// name, from which Finalize looks the times up. A change here has to be made there too.
void cases(benchmark::internal::Benchmark* b)
{
    for (int rgb : {0, 1})
        for (int count : kGcpCounts)
            for (int order = 1; order <= 3; ++order)
                b->Args({rgb, count, order});
}

void triangleCases(benchmark::internal::Benchmark* b)
{
    for (int rgb : {0, 1})
        for (int count : kTriangleCounts)
            b->Args({rgb, count});
}

// UseRealTime appends "/real_time" to the names; Finalize's lookups contain that suffix.
BENCHMARK(Ours)->Apply(cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Gdal)->Apply(cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursTriangles)->Apply(triangleCases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GdalTps)->Apply(triangleCases)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Both sides compute on this thread: its processor time is the steadier figure on a
        // loaded machine.
        std::printf("\nratio = our time / GDAL's, on the clock and in processor time (goal: within 1.5)\n");
        std::printf("%-6s %6s %6s %10s %10s %8s %10s\n", "image", "points", "order", "ours ms", "GDAL ms", "ratio",
                    "cpu ratio");
        for (int rgb : {0, 1})
            for (int count : kGcpCounts)
                for (int order = 1; order <= 3; ++order) {
                    // For RGB, 200 points and order 2 this is "1/200/2/real_time", looked up as
                    // "Ours/1/200/2/real_time" and "Gdal/1/200/2/real_time".
                    const std::string n = std::to_string(rgb) + "/" + std::to_string(count) + "/" +
                                          std::to_string(order) + "/real_time";
                    const double ours = timeOf("Ours/" + n), gdal = timeOf("Gdal/" + n);
                    const double gdalCpu = cpuTimeOf("Gdal/" + n);
                    // A pair without two times above zero gets no row. The processor times are
                    // guarded separately: with none for GDAL the last column shows 0.00 instead of
                    // a division by zero.
                    if (ours > 0 && gdal > 0)
                        std::printf("%-6s %6d %6d %10.1f %10.1f %8.2f %10.2f\n", rgb ? "RGB" : "gray", count, order,
                                    ours, gdal, ours / gdal, gdalCpu > 0 ? cpuTimeOf("Ours/" + n) / gdalCpu : 0.0);
                }
        std::printf("\ntriangles beside GDAL's thin-plate spline (goal: faster, below 1)\n");
        std::printf("%-6s %6s %10s %10s %8s %10s\n", "image", "points", "ours ms", "GDAL ms", "ratio", "cpu ratio");
        for (int rgb : {0, 1})
            for (int count : kTriangleCounts) {
                // The triangle cases have no order, so their names carry two arguments, as in
                // "OursTriangles/0/50/real_time".
                const std::string n = std::to_string(rgb) + "/" + std::to_string(count) + "/real_time";
                const double ours = timeOf("OursTriangles/" + n), gdal = timeOf("GdalTps/" + n);
                const double gdalCpu = cpuTimeOf("GdalTps/" + n);
                if (ours > 0 && gdal > 0)
                    std::printf("%-6s %6d %10.1f %10.1f %8.2f %10.2f\n", rgb ? "RGB" : "gray", count, ours, gdal,
                                ours / gdal, gdalCpu > 0 ? cpuTimeOf("OursTriangles/" + n) / gdalCpu : 0.0);
            }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { sources(); });
}
