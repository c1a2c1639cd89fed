// Multi-band display, each job beside a peer in the same process on one thread:
// - MultiBandToRGB joining three 8000 x 8000 gray bands held in memory into RGBA rows,
//   beside libvips's vips_bandjoin and vips_bandjoin_const1 (the opaque alpha) over the
//   same memory, every region of its result made through vips_sink and thrown away as our
//   rows are;
// - the whole build of a band assignment from a band set of GeoTIFF files of 15, 30 and
//   60 m cells (8000, 4000 and 2000 pixels square; the set opened, the bands read and
//   resampled onto the 15 m grid and the RGB image made), beside GDAL reading the
//   gdalbuildvrt -separate -resolution highest of the same files into memory, nearest.
// Each run's output is checked after its clock stops: every pixel of the join must carry its
// three bands' levels and opaque alpha, and the built images the band files' levels on the
// 15 m grid, nearest. A table of ratios (ours / peer) closes the run.
#include "enabler/components/image_component_array.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/render/multi_band_to_rgb.h"
#include "enabler/services/imaging_services.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/whole_row_provider.h"

#include "bench/bench_support.h"
#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr double kMegapixels = double(kSide) * kSide / 1e6;

// The level of band c at (x, y) of its own grid, in memory and in the band files alike.
uint8_t bandLevel(int c, int x, int y)
{
    return uint8_t((x * (c + 1) + y * (3 - c)) ^ (x >> 5));
}

struct Bands {
    std::vector<uint8_t> plane[3];
    Bands()
    {
        for (int c = 0; c < 3; ++c) {
            plane[c].resize(size_t(kSide) * kSide);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    plane[c][size_t(y) * kSide + size_t(x)] = bandLevel(c, x, y);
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

// True when the 32-bit row y holds the three planes' levels (red, green, blue) and opaque
// alpha in every pixel.
bool rowHoldsTheBands(const uint8_t* row, int y)
{
    const size_t at = size_t(y) * kSide;
    for (int x = 0; x < kSide; ++x) {
        const uint8_t* pixel = row + 4 * size_t(x);
        for (int c = 0; c < 3; ++c)
            if (pixel[c] != bands().plane[c][at + size_t(x)])
                return false;
        if (pixel[3] != 255)
            return false;
    }
    return true;
}

// Every row of the provider through rowHoldsTheBands; false too when it has another number
// of rows.
bool rowsHoldTheBands(Pixa::RowProviderInterface& rows)
{
    if (rows.rowsRemaining() != kSide || rows.bytesPerRow() < 4 * kSide)
        return false;
    Pixa::DataBuffer row(rows.bytesPerRow());
    for (int y = 0; y < kSide; ++y) {
        rows.getNextRow(row);
        if (!rowHoldsTheBands(row.data(), y))
            return false;
    }
    return true;
}

MultiBandToRGB* newJoin()
{
    return new MultiBandToRGB(new PlaneRows(bands().plane[0]), new PlaneRows(bands().plane[1]),
                              new PlaneRows(bands().plane[2]),
                              Pixa::ImagePixel(Pixa::DataModelAttributes::kThirtyTwoBit, 0));
}

void JoinOurs(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<MultiBandToRGB> join(newJoin());
        Pixa::DataBuffer row(join->bytesPerRow());
        while (join->rowsRemaining() > 0) {
            join->getNextRow(row);
            benchmark::DoNotOptimize(row.data());
        }
    }
    const std::unique_ptr<MultiBandToRGB> join(newJoin());
    if (!rowsHoldTheBands(*join))
        state.SkipWithError("the joined rows are not the bands'");
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

int touchRegion(VipsRegion* region, void*, void*, void*, gboolean*)
{
    benchmark::DoNotOptimize(VIPS_REGION_ADDR(region, region->valid.left, region->valid.top));
    return 0;
}

// libvips's join of the three planes, its pixels made by the consumer.
bool vipsJoin(VipsImage* in[3], const std::function<bool(VipsImage*)>& consume)
{
    VipsImage* rgb = nullptr;
    VipsImage* rgba = nullptr;
    const bool ok = vips_bandjoin(in, &rgb, 3, nullptr) == 0 && vips_bandjoin_const1(rgb, &rgba, 255, nullptr) == 0 &&
                    consume(rgba);
    if (rgba)
        g_object_unref(rgba);
    if (rgb)
        g_object_unref(rgb);
    return ok;
}

void JoinVips(benchmark::State& state)
{
    VipsImage* in[3];
    for (int c = 0; c < 3; ++c)
        in[c] = vips_image_new_from_memory(bands().plane[c].data(), bands().plane[c].size(), kSide, kSide, 1,
                                           VIPS_FORMAT_UCHAR);
    auto sink = [](VipsImage* rgba) { return vips_sink(rgba, nullptr, touchRegion, nullptr, nullptr, nullptr) == 0; };
    bool ok = true;
    for (auto _ : state)
        if (!vipsJoin(in, sink)) {
            state.SkipWithError(vips_error_buffer());
            ok = false;
            break;
        }
    // Once more into memory, untimed, for the check.
    auto check = [](VipsImage* rgba) {
        size_t size = 0;
        auto* pixels = static_cast<uint8_t*>(vips_image_write_to_memory(rgba, &size));
        bool same = pixels && size == size_t(kSide) * kSide * 4;
        for (int y = 0; same && y < kSide; ++y)
            same = rowHoldsTheBands(pixels + size_t(y) * kSide * 4, y);
        g_free(pixels);
        return same;
    };
    if (ok && !vipsJoin(in, check))
        state.SkipWithError("libvips's joined pixels are not the bands'");
    for (VipsImage* image : in)
        g_object_unref(image);
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- band assignment ------------------------------------------------------------------------

constexpr int kCells[] = {15, 30, 60};

// The band files and the VRT, written once into a folder that goes with the process.
class BandFiles {
public:
    BandFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-multiband-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        GDALAllRegister();
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 32617);
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        const char* names[] = {"red.tif", "green.tif", "blue.tif"};
        // Tiles of 256 x 256, as large scenes are kept.
        char* tiled[] = {const_cast<char*>("TILED=YES"), nullptr};
        std::vector<const char*> paths;
        for (int b = 0; b < 3; ++b) {
            m_bands[b] = m_folder + "/" + names[b];
            const int side = kSide * kCells[0] / kCells[b];
            GDALDatasetH band =
                GDALCreate(GDALGetDriverByName("GTiff"), m_bands[b].c_str(), side, side, 1, GDT_Byte, tiled);
            double transform[6] = {500000, double(kCells[b]), 0, 4400000 + double(kSide) * kCells[0], 0, -double(kCells[b])};
            GDALSetGeoTransform(band, transform);
            GDALSetProjection(band, wkt);
            std::vector<uint8_t> row(static_cast<size_t>(side));
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x)
                    row[size_t(x)] = bandLevel(b, x, y);
                if (GDALRasterIO(GDALGetRasterBand(band, 1), GF_Write, 0, y, side, 1, row.data(), side, 1, GDT_Byte, 0, 0) !=
                    CE_None)
                    m_ok = false;
            }
            GDALClose(band);
            paths.push_back(m_bands[b].c_str());
        }
        CPLFree(wkt);
        OSRDestroySpatialReference(srs);
        m_vrt = m_folder + "/joined.vrt";
        char* options[] = {const_cast<char*>("-separate"), const_cast<char*>("-resolution"),
                           const_cast<char*>("highest"), nullptr};
        GDALBuildVRTOptions* build = GDALBuildVRTOptionsNew(options, nullptr);
        int failed = 0;
        GDALDatasetH vrt = GDALBuildVRT(m_vrt.c_str(), 3, nullptr, paths.data(), build, &failed);
        GDALBuildVRTOptionsFree(build);
        m_ok = m_ok && vrt && !failed;
        if (vrt)
            GDALClose(vrt);
    }
    ~BandFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    bool ok() const { return m_ok; }
    const std::string& band(int b) const { return m_bands[b]; }
    const std::string& vrt() const { return m_vrt; }

private:
    std::string m_folder;
    std::string m_bands[3];
    std::string m_vrt;
    bool m_ok = true;
};

BandFiles& bandFiles()
{
    static BandFiles files;
    return files;
}

// The level of band c at (x, y) of the 15 m grid: its own file's nearest cell.
uint8_t builtLevel(int c, int x, int y)
{
    const int cells = kCells[c] / kCells[0];
    return bandLevel(c, x / cells, y / cells);
}

// The enabler's imaging services as its load sets them up.
class Services {
public:
    Services()
    {
        csInit();
        qrEnter(8388608, 0, 0);
        m_hub = std::make_unique<ImagingServices>();
        m_hub->initialize();
    }
    ~Services()
    {
        m_hub.reset();
        if (qrRep)
            qrRep->release();
        csExit();
    }

private:
    BenchSession m_session;
    std::unique_ptr<ImagingServices> m_hub;
};

Pixa::FileSpecifier specifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}

// The band assignment built from the band files; its image is made when checked. False
// when it has none of the grid's size.
bool buildAssignment(MsMultiFileFormatCodec* codec, const std::function<bool(BandAssignmentColorMapImp&)>& check)
{
    std::unique_ptr<MultispectralFileSet> set(codec->createFileSet());
    for (int b = 0; b < 3; ++b)
        set->addFileToSet(specifier(bandFiles().band(b)));
    MultispectralFindFile finder(set.get(), nullptr);
    Pixa::FileReadDescriptor descriptor(*set->getFile(0), codec, &finder);
    ImageComponentArray bands;
    bands.load(&descriptor);
    BandAssignmentColorMapImp assigned(&bands);
    for (int b = 0; b < 3; ++b)
        assigned.setBand(b, b);
    Pixa::Image* image = assigned.image();
    benchmark::DoNotOptimize(image);
    return image && assigned.size() == Pixa::Size(kSide, kSide) && check(assigned);
}

// True when every pixel of the image's rows holds the band files' levels on the 15 m grid.
bool assignmentHoldsTheBands(BandAssignmentColorMapImp& assigned)
{
    Pixa::ImageRep* image = Pixa::Image::rep(*assigned.image());
    const std::unique_ptr<Pixa::RowProviderInterface> rows(
        image ? image->read(Pixa::Size(kSide, kSide), Pixa::Offset(0, 0)) : nullptr);
    if (!rows || rows->rowsRemaining() != kSide || rows->bytesPerRow() < 4 * kSide)
        return false;
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < kSide; ++y) {
        rows->getNextRow(row);
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c)
                if (row.data()[4 * size_t(x) + size_t(c)] != builtLevel(c, x, y))
                    return false;
    }
    return true;
}

void BuildOurs(benchmark::State& state)
{
    if (!bandFiles().ok()) {
        state.SkipWithError("no band files");
        return;
    }
    Services services;
    MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    bool built = true;
    for (auto _ : state)
        if (!buildAssignment(codec, [](BandAssignmentColorMapImp&) { return true; })) {
            state.SkipWithError("no image");
            built = false;
            break;
        }
    // Once more, untimed, with every pixel read back.
    if (built && !buildAssignment(codec, assignmentHoldsTheBands))
        state.SkipWithError("the image is not the band files' levels");
    releaseMultispectralCodec(0);
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BuildGdal(benchmark::State& state)
{
    if (!bandFiles().ok()) {
        state.SkipWithError("no band files");
        return;
    }
    CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    CPLSetConfigOption("GDAL_CACHEMAX", "1024");
    // Band after band, GDAL's fastest layout.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
    for (auto _ : state) {
        GDALDatasetH vrt = GDALOpen(bandFiles().vrt().c_str(), GA_ReadOnly);
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_NearestNeighbour;
        const CPLErr error = vrt ? GDALDatasetRasterIOEx(vrt, GF_Read, 0, 0, kSide, kSide, pixels.data(), kSide, kSide,
                                                         GDT_Byte, 3, nullptr, 1, kSide, GSpacing(kSide) * kSide, &extra)
                                 : CE_Failure;
        if (vrt)
            GDALClose(vrt);
        if (error != CE_None) {
            state.SkipWithError("GDAL read failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    bool same = true;
    for (int c = 0; same && c < 3; ++c)
        for (int y = 0; same && y < kSide; ++y)
            for (int x = 0; same && x < kSide; ++x)
                same = pixels[(size_t(c) * kSide + size_t(y)) * kSide + size_t(x)] == builtLevel(c, x, y);
    if (!same)
        state.SkipWithError("GDAL's pixels are not the band files' levels");
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(JoinOurs)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();
BENCHMARK(JoinVips)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();
BENCHMARK(BuildOurs)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BuildGdal)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time\n");
        // A run that failed its check has no time, and no ratio.
        auto line = [this](const char* what, const std::string& ours, const std::string& peer) {
            const double mine = timeOf(ours), theirs = timeOf(peer);
            if (mine > 0 && theirs > 0)
                std::printf("%-40s %8.2f\n", what, mine / theirs);
            else
                std::printf("%-40s %8s\n", what, "failed");
        };
        line("MultiBandToRGB / vips bandjoin", "JoinOurs/iterations:20/process_time",
             "JoinVips/iterations:20/process_time");
        line("band assignment / GDAL separate VRT", "BuildOurs/iterations:5/process_time",
             "BuildGdal/iterations:5/process_time");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    bands();  // made before the clocks run
    bandFiles();
    return runBesideVips(argc, argv, reporter);
}
