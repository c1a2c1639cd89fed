// Scan lines of a custom definition beside GDAL: a 1920 x 1080 screen window of a
// 10000 x 10000 Float32 DEM (10 m cells, tiled GeoTIFF) shown through a palette colour
// map of 16 elevation classes with hillshade, at 0.1, 0.5 and 1 times, centred on the
// image's centre.
//
// Ours: the object enabler loaded into the host stand-in, the custom implementation's
// makeScanLinesA with its own renderers, organisation 3 (rows in a buffer made for the
// answer), quick drawing (nearest samples). GDAL, in this process: the same window cut and
// sized by a VRT (`-srcwin -outsize`, nearest), then GDALDEMProcessing's color-relief
// (nearest class entry) and hillshade of it into MEM datasets. Both sides keep decoded
// tiles between requests in the same room, our imaging library's memory budget, and both
// draw once before they are timed, so each starts as warm as the other. Our rows are
// checked against their checksum before anything is timed. A table of time ratios closes
// the run.
#include "bench/enabler_host.h"
#include "bench/ratio_reporter.h"

#include "enabler/custom/colormap.h"
#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drpxsobj/scan_lines.h"
#include "imaging/core/session/session.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 10000;
constexpr int kWindowW = 1920, kWindowH = 1080;
constexpr double kCell = 10;
constexpr int kClasses = 16;
const double kScales[] = {0.1, 0.5, 1};
const char* const kScaleNames[] = {"0.1", "0.5", "1"};
// FNV-1a of the rows' pixels at each scale, as the pixel-by-pixel renderers drew them.
const std::uint64_t kChecksums[] = {0x5793998a8ddee300, 0x06fe927e114ac7da, 0x5d9db9628145c957};

struct Scene {
    BenchFolder folder{"vexi-bench-custom-scan-lines"};
    std::string dem, colours;
    std::unique_ptr<EnablerHost> host;
    DrDbObjectId definition;
    VexiDbRasterImageDefImp::COLORMAPRECORD record;
    bool ready = false;

    Scene()
    {
        if (folder.path().empty())
            return;
        dem = folder.path() + "/terrain.tif";
        colours = folder.path() + "/classes.txt";
        GDALAllRegister();
        const char* failed = !writeDem()         ? "the DEM was not written"
                             : !writeColours()   ? "the colour file was not written"
                             : !makeDefinition() ? "the definition was not made"
                                                 : nullptr;
        if (failed)
            std::fprintf(stderr, "%s\n", failed);
        ready = !failed;
    }
    ~Scene() { host.reset(); }

    static double breakOf(int k) { return 400.0 + k * (1300.0 / kClasses); }
    static Pixa::RgbColor colourOf(int k)
    {
        return Pixa::RgbColor(std::uint8_t(15 * k), std::uint8_t(200 - 9 * k), std::uint8_t(60 + 11 * k), 255);
    }

    bool writeDem()
    {
        GDALDriverH gtiff = GDALGetDriverByName("GTiff");
        // Tiles of 256 x 256, as elevation models of this size are kept.
        const char* options[] = {"TILED=YES", nullptr};
        GDALDatasetH out = GDALCreate(gtiff, dem.c_str(), kSide, kSide, 1, GDT_Float32, const_cast<char**>(options));
        if (!out)
            return false;
        double transform[6] = {500000, kCell, 0, 4400000, 0, -kCell};
        GDALSetGeoTransform(out, transform);
        GDALSetProjection(out, "EPSG:32617");
        std::vector<float> row(kSide);
        bool ok = true;
        for (int y = 0; y < kSide && ok; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double z = 1000 + 500 * std::sin(x * 0.0031) * std::cos(y * 0.0023) +
                                 300 * std::sin((x + 2 * y) * 0.013) + 150 * std::cos(x * 0.071 - y * 0.043);
                row[std::size_t(x)] = float(std::round(z * 10) / 10);
            }
            ok = GDALRasterIO(GDALGetRasterBand(out, 1), GF_Write, 0, y, kSide, 1, row.data(), kSide, 1, GDT_Float32,
                              0, 0) == CE_None;
        }
        GDALClose(out);
        return ok;
    }

    bool writeColours() const
    {
        FILE* f = std::fopen(colours.c_str(), "w");
        if (!f)
            return false;
        for (int k = 0; k < kClasses; ++k) {
            const Pixa::RgbColor c = colourOf(k);
            std::fprintf(f, "%g %d %d %d\n", breakOf(k + 1), c.red, c.green, c.blue);
        }
        return std::fclose(f) == 0;
    }

    bool makeDefinition()
    {
        host = std::make_unique<EnablerHost>(folder.path());
        if (!host->loaded())
            return false;
        DrDbObjectId mapId;
        VexiDbColormap* map = VexiDbColormap::openVexiDbColormap("CLASSES", mapId, true);
        if (!map)
            return false;
        Pixa::RgbColor table[kClasses];
        DrArray<double> ranges;
        ranges.append(breakOf(0));
        for (int k = 0; k < kClasses; ++k) {
            table[k] = colourOf(k);
            ranges.append(breakOf(k + 1));
        }
        map->setColors(kClasses, table);
        for (int k = 0; k < kClasses; ++k)
            map->setIsVisible(k, true);
        map->setRanges(ranges);
        map->setInterpretation(VexiDbColormap::Interpretation(0));
        map->setPostProcess(VexiDbColormap::PostProcess(1));
        map->close();

        DrDbObjectId dictionaryId;
        DrDbObject* object = nullptr;
        if (DrDbRasterImageDef::createImageDictionary(hosttest::servicesAnswers().workingDatabase, dictionaryId) !=
                Drft::eOk ||
            drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite) != Drft::eOk)
            return false;
        auto* dictionary = static_cast<DrDbDictionary*>(object);
        auto* def = new DrDbRasterImageDef;
        const bool added = dictionary->setAt("terrain", def, definition) == Drft::eOk;
        dictionary->close();
        if (!added)
            return false;
        auto* custom = static_cast<VexiCustomRasterImageDefImp*>(
            VexiDbRasterImageDefImpConstructor(def, nullptr, def->imageImp()));
        DrArray<VexiRmCString> names;
        names.append(VexiRmCString(dem.c_str()));
        custom->setFileNames(names);
        record = VexiDbRasterImageDefImp::COLORMAPRECORD();
        record.type = ColorMapImp::kPalette;
        std::strcpy(record.name, "CLASSES");
        custom->setColorMap(record);
        const bool ok = custom->numBands() == 1 && custom->colorMapImage(record.id) != nullptr;
        if (!ok)
            std::fprintf(stderr, "file %d, bands %d, colour-map image %p\n", int(checkForValidImageFile(dem.c_str())),
                         custom->numBands(),
                         static_cast<void*>(custom->colorMapImage(record.id)));
        def->close();
        return ok;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The window's part of the image at a scale: its first pixel and size in the image, and
// its size on the screen.
struct Window {
    int x0, y0, width, height, outW, outH;
    explicit Window(double scale)
    {
        width = std::min(kSide, int(std::lround(kWindowW / scale)));
        height = std::min(kSide, int(std::lround(kWindowH / scale)));
        x0 = (kSide - width) / 2;
        y0 = (kSide - height) / 2;
        outW = std::min(kWindowW, int(std::lround(width * scale)));
        outH = std::min(kWindowH, int(std::lround(height * scale)));
    }
};

// One request of the window at the scale; false when it fails. With a checksum the rows
// are compared with it.
bool drawWindow(Scene& s, double scale, const std::uint64_t* checksum)
{
    // Image pixel centres to window pixel centres, the image's centre on the window's.
    DrGeMatrix2d toScreen;
    toScreen.entry[0][0] = toScreen.entry[1][1] = scale;
    toScreen.entry[0][2] = (kWindowW - 1) / 2.0 - scale * (kSide - 1) / 2.0;
    toScreen.entry[1][2] = (kWindowH - 1) / 2.0 - scale * (kSide - 1) / 2.0;
    DrGiRequestScanLines request;
    request.pixelMaxX = kWindowW - 1;
    request.pixelMaxY = kWindowH - 1;
    request.organization = kDrGiRGBA;
    request.background = 0xFFFFFF;
    request.engineBypass = 1;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, s.definition, DrDb::kForRead) != Drft::eOk)
        return false;
    auto* def = static_cast<DrDbRasterImageDef*>(object);
    auto* custom = static_cast<VexiCustomRasterImageDefImp*>(def->imageImp());
    DrGiSentScanLines* answer = custom->makeScanLinesA(&request, toScreen, nullptr, 1, 0, 50, 50, 0, s.record);
    def->close();
    bool ok = answer && answer->status == 0 && answer->pixelBuffer && answer->rowBytes >= kWindowW * 4;
    if (ok && checksum) {
        const std::uint64_t sum = windowChecksum(answer->pixelBuffer, answer->rowBytes, kWindowW, kWindowH);
        if (sum != *checksum) {
            std::fprintf(stderr, "scale %g: rows with checksum %#llx, not %#llx\n", scale,
                         static_cast<unsigned long long>(sum), static_cast<unsigned long long>(*checksum));
            ok = false;
        }
    }
    deleteAnswer(answer);
    return ok;
}

void Ours(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no scene");
        return;
    }
    const double scale = kScales[state.range(0)];
    if (!drawWindow(s, scale, &kChecksums[state.range(0)])) {
        state.SkipWithError("makeScanLinesA failed or drew other rows");
        return;
    }
    for (auto _ : state) {
        if (!drawWindow(s, scale, nullptr)) {
            state.SkipWithError("makeScanLinesA failed");
            return;
        }
    }
}

bool demProcessing(GDALDatasetH source, const char* what, std::vector<const char*> options, const Window& window,
                   const char* colours = nullptr)
{
    options.insert(options.begin(), {"-of", "MEM", "-q"});
    options.push_back(nullptr);
    GDALDEMProcessingOptions* parsed = GDALDEMProcessingOptionsNew(const_cast<char**>(options.data()), nullptr);
    int failed = 0;
    GDALDatasetH out = GDALDEMProcessing("", source, what, colours, parsed, &failed);
    GDALDEMProcessingOptionsFree(parsed);
    if (!out)
        return false;
    const bool whole = GDALGetRasterXSize(out) == window.outW && GDALGetRasterYSize(out) == window.outH;
    GDALClose(out);
    return !failed && whole;
}

void Gdal(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no scene");
        return;
    }
    const Window window(kScales[state.range(0)]);
    GDALDatasetH file = GDALOpen(s.dem.c_str(), GA_ReadOnly);
    if (!file) {
        state.SkipWithError("no DEM");
        return;
    }
    const std::vector<std::string> words = {"-of",
                                            "VRT",
                                            "-r",
                                            "nearest",
                                            "-srcwin",
                                            std::to_string(window.x0),
                                            std::to_string(window.y0),
                                            std::to_string(window.width),
                                            std::to_string(window.height),
                                            "-outsize",
                                            std::to_string(window.outW),
                                            std::to_string(window.outH)};
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const std::string vrt = s.folder.path() + "/window.vrt";
    auto once = [&] {
        GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(argv.data()), nullptr);
        int failed = 0;
        GDALDatasetH cut = GDALTranslate(vrt.c_str(), file, options, &failed);
        GDALTranslateOptionsFree(options);
        const bool done = cut && !failed &&
                          demProcessing(cut, "color-relief", {"-nearest_color_entry"}, window, s.colours.c_str()) &&
                          demProcessing(cut, "hillshade", {"-alg", "ZevenbergenThorne", "-alt", "38.9734"}, window);
        if (cut)
            GDALClose(cut);
        return done;
    };
    // The block cache in the room that our tiles have, filled by a first drawing.
    Pixa::PIXASettingsInterface* session = Pixa::getSession();
    if (session)
        GDALSetCacheMax64(GIntBig(session->getMemoryLimit()) * 1024);
    if (!session || !once()) {
        state.SkipWithError("GDAL failed");
        GDALClose(file);
        return;
    }
    for (auto _ : state) {
        if (!once()) {
            state.SkipWithError("GDAL failed");
            break;
        }
    }
    GDALClose(file);
}

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Gdal)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Processor time beside real time: on a shared machine the real time carries the
        // waits for the processor, which neither side controls.
        std::printf("\nratio = our time / GDAL's time (VRT window, color-relief and hillshade)\n");
        std::printf("%-6s %10s %10s %8s %10s %10s %8s\n", "scale", "ours", "gdal", "ratio", "ours cpu", "gdal cpu",
                    "ratio");
        for (int v = 0; v < 3; ++v) {
            const std::string ours = "Ours/" + std::to_string(v) + "/min_time:1.000";
            const std::string gdal = "Gdal/" + std::to_string(v) + "/min_time:1.000";
            auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            std::printf("%-6s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", kScaleNames[v], timeOf(ours), timeOf(gdal),
                        ratio(timeOf(ours), timeOf(gdal)), cpuTimeOf(ours), cpuTimeOf(gdal),
                        ratio(cpuTimeOf(ours), cpuTimeOf(gdal)));
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.anyFailed() ? 1 : 0;
}
