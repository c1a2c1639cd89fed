// Scan lines of a standard image definition beside libvips and ImageMagick: a 1920 x 1080
// screen window of a 10000 x 10000 RGB TIFF in 256 x 256 tiles, at 0.1, 0.5, 1 and 2 times
// and turned by 15 degrees at 1 time, centred on the image's centre.
//
// Ours: the object enabler loaded into the host stand-in, the definition's makeScanLines
// with its own renderers, organisation 3 (rows in a buffer made for the answer) and 4 (rows
// pasted into the caller's buffer); "cold" reloads the definition before every request, so
// that the tiles are read from the file again, as the peers read them.
// libvips, in this process on one thread, from the file each time: vips_affine with the
// window as its output area, and vips_resize (no turn) with the window cut out by
// vips_embed; the window's pixels are written to memory. ImageMagick: `convert FILE
// -define distort:viewport=1920x1080+0+0 -distort Affine ... null:`, a process per run.
// A table of time ratios closes the run.
#include "bench/bench_support.h"
#include "bench/enabler_host.h"
#include "bench/ratio_reporter.h"
#include "bench/vips_peer.h"

#include "host/drpxsobj/scan_lines.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 10000;
constexpr int kTile = 256;
constexpr int kWindowW = 1920, kWindowH = 1080;

struct View {
    const char* name;
    double scale;
    double degrees;
};
const View kViews[] = {{"0.1", 0.1, 0}, {"0.5", 0.5, 0}, {"1", 1, 0}, {"2", 2, 0}, {"15deg", 1, 15}};
// FNV-1a of the window's pixels for each view, organisation 3 then 4, as the renderers drew
// them when the checksums were taken.
const std::uint64_t kChecksums[][2] = {{0x34376a52848cef2a, 0x75f994ec9330ebb2},
                                       {0x6c85767eb2678e2c, 0xb8719175c82293e0},
                                       {0x381f14a8f0027900, 0xb0e017da73ef04d0},
                                       {0x0344a7e5873d4d35, 0x805260b8fff96b55},
                                       {0x84ad98190cc48581, 0x80d0cca783d580fd}};

// Image pixel centre (x, y) to window pixel centre: the image's centre on the window's.
struct Mapping {
    double a, b, c, d, e, f;  // x' = a x + b y + e, y' = c x + d y + f
    explicit Mapping(const View& v)
    {
        const double t = v.degrees * std::numbers::pi / 180;
        a = v.scale * std::cos(t), b = -v.scale * std::sin(t);
        c = v.scale * std::sin(t), d = v.scale * std::cos(t);
        const double centre = (kSide - 1) / 2.0;
        e = (kWindowW - 1) / 2.0 - (a * centre + b * centre);
        f = (kWindowH - 1) / 2.0 - (c * centre + d * centre);
    }
};

std::uint8_t sampleAt(int x, int y, int c)
{
    const bool grid = x % 500 < 6 || y % 500 < 6;
    const int disc = ((x % 1000) - 500) * ((x % 1000) - 500) + ((y % 1000) - 500) * ((y % 1000) - 500);
    if (grid)
        return 255;
    if (disc < 200 * 200)
        return std::uint8_t(c == 0 ? 220 : 40);
    return std::uint8_t(c == 0 ? x * 255 / kSide : c == 1 ? y * 255 / kSide : (x + y) * 255 / (2 * kSide));
}

// The TIFF, written once into a folder that goes with the run.
struct Source {
    BenchFolder folder{"vexi-bench-scanlines"};
    std::string file;
    Source()
    {
        if (folder.path().empty())
            return;
        file = folder.path() + "/big.tif";
        TIFF* tif = TIFFOpen(file.c_str(), "w8");
        if (!tif) {
            file.clear();
            return;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        std::vector<std::uint8_t> tile(size_t(kTile) * kTile * 3);
        for (int ty = 0; ty < kSide; ty += kTile)
            for (int tx = 0; tx < kSide; tx += kTile) {
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x)
                        for (int c = 0; c < 3; ++c)
                            tile[(size_t(y) * kTile + x) * 3 + c] =
                                tx + x < kSide && ty + y < kSide ? sampleAt(tx + x, ty + y, c) : 0;
                TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
            }
        TIFFClose(tif);
        writeMagickPolicy(folder.path());
    }
};

Source& source()
{
    static Source s;
    return s;
}

// The host stand-in with the object enabler loaded and a definition of the TIFF.
struct Host {
    EnablerHost enabler{source().folder.path()};
    DrDbObjectId definition;
    bool ready = enabler.addDefinition("big", source().file, definition);

    // The definition's image made again from its file on the next request.
    void reload()
    {
        DrDbRasterImageDef* def = EnablerHost::openForWrite(definition);
        if (!def)
            return;
        def->unload(0);
        def->load();
        def->close();
    }

    // With a checksum, the window's rows are compared with it; the caller's buffer is
    // cleared first, so that what the request did not write counts too.
    bool request(const View& view, DrGiImageOrg organization, std::vector<std::uint8_t>& buffer,
                 const std::uint64_t* checksum = nullptr)
    {
        if (checksum)
            std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
        DrGiRequestScanLines request;
        request.pixelMaxX = kWindowW - 1;
        request.pixelMaxY = kWindowH - 1;
        request.organization = organization;
        request.background = 0xFFFFFF;
        request.engineBypass = 1;
        if (organization == kDrGiBGRA) {
            request.buffer = buffer.data();
            request.bufferRowBytes = kWindowW * 4;
            request.bufferRows = kWindowH;
        }
        const Mapping m(view);
        DrGeMatrix2d toScreen;
        toScreen.entry[0][0] = m.a, toScreen.entry[0][1] = m.b, toScreen.entry[0][2] = m.e;
        toScreen.entry[1][0] = m.c, toScreen.entry[1][1] = m.d, toScreen.entry[1][2] = m.f;
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, definition, DrDb::kForRead) != Drft::eOk)
            return false;
        auto* def = static_cast<DrDbRasterImageDef*>(object);
        DrGiSentScanLines* answer = def->makeScanLines(&request, toScreen, nullptr, 0, 0, 50, 50, 0);
        def->close();
        // The host stand-in records every step of its progress meters for the tests; a host
        // keeps none, so neither does a run of thousands of requests.
        hosttest::clearMeterCalls();
        // Rows of the window's width at least, of four bytes a pixel, unless they went to the
        // request's own buffer.
        bool ok = answer && answer->status == 0 && !answer->failed &&
                  (answer->pixelBuffer ? answer->rowBytes >= kWindowW * 4 : request.buffer != nullptr);
        if (ok && checksum) {
            const std::uint64_t sum = answer->pixelBuffer
                                          ? windowChecksum(answer->pixelBuffer, answer->rowBytes, kWindowW, kWindowH)
                                          : windowChecksum(buffer.data(), kWindowW * 4, kWindowW, kWindowH);
            if (sum != *checksum) {
                std::fprintf(stderr, "view %s, organisation %d: rows with checksum %#llx, not %#llx\n", view.name,
                             int(organization), static_cast<unsigned long long>(sum),
                             static_cast<unsigned long long>(*checksum));
                ok = false;
            }
        }
        deleteAnswer(answer);
        return ok;
    }
};

// The enabler makes its own imaging session when it loads.
Host& host()
{
    static Host h;
    return h;
}

void setRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(kWindowW) * kWindowH / 1e6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// Arguments: view, organisation.
const std::uint64_t& checksumFor(const benchmark::State& state)
{
    return kChecksums[state.range(0)][state.range(1) == kDrGiBGRA ? 1 : 0];
}

void Ours(benchmark::State& state)
{
    if (!host().ready) {
        state.SkipWithError("the enabler or the definition did not load");
        return;
    }
    std::vector<std::uint8_t> buffer(size_t(kWindowW) * kWindowH * 4);
    const View& view = kViews[state.range(0)];
    const DrGiImageOrg organization = DrGiImageOrg(state.range(1));
    if (!host().request(view, organization, buffer, &checksumFor(state))) {
        state.SkipWithError("makeScanLines failed or drew other rows");
        return;
    }
    for (auto _ : state)
        if (!host().request(view, organization, buffer)) {
            state.SkipWithError("makeScanLines failed");
            return;
        }
    setRate(state);
}

void OursCold(benchmark::State& state)
{
    if (!host().ready) {
        state.SkipWithError("the enabler or the definition did not load");
        return;
    }
    std::vector<std::uint8_t> buffer(size_t(kWindowW) * kWindowH * 4);
    const View& view = kViews[state.range(0)];
    const DrGiImageOrg organization = DrGiImageOrg(state.range(1));
    host().reload();
    if (!host().request(view, organization, buffer, &checksumFor(state))) {
        state.SkipWithError("makeScanLines failed or drew other rows");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        host().reload();
        state.ResumeTiming();
        if (!host().request(view, organization, buffer)) {
            state.SkipWithError("makeScanLines failed");
            return;
        }
    }
    setRate(state);
}

// The window of libvips's result written to memory, so that all of it is computed; false
// unless it is the window's size.
bool finish(VipsImage* window)
{
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(window, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    return pixels != nullptr && vips_image_get_width(window) == kWindowW && vips_image_get_height(window) == kWindowH &&
           size == size_t(kWindowW) * kWindowH * size_t(vips_image_get_bands(window));
}

void VipsAffine(benchmark::State& state)
{
    const Mapping m(kViews[state.range(0)]);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_file(source().file.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
        VipsImage* out = nullptr;
        VipsArrayInt* area = vips_array_int_newv(4, 0, 0, kWindowW, kWindowH);
        const bool ok = in && vips_affine(in, &out, m.a, m.b, m.c, m.d, "oarea", area, "odx", m.e, "ody", m.f,
                                          nullptr) == 0 && finish(out);
        vips_area_unref(VIPS_AREA(area));
        if (out)
            g_object_unref(out);
        if (in)
            g_object_unref(in);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
    }
    setRate(state);
}

void VipsResize(benchmark::State& state)
{
    const View& view = kViews[state.range(0)];
    const Mapping m(view);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_file(source().file.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
        VipsImage* resized = nullptr;
        VipsImage* window = nullptr;
        const bool ok = in && vips_resize(in, &resized, view.scale, nullptr) == 0 &&
                        vips_embed(resized, &window, int(std::lround(m.e)), int(std::lround(m.f)), kWindowW,
                                   kWindowH, nullptr) == 0 &&
                        finish(window);
        for (VipsImage* image : {window, resized, in})
            if (image)
                g_object_unref(image);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
    }
    setRate(state);
}

void ImageMagick(benchmark::State& state)
{
    const Mapping m(kViews[state.range(0)]);
    // Three corners of the image (pixel edges) and where they land (pixel edges).
    auto to = [&](double x, double y) {
        const double cx = x - 0.5, cy = y - 0.5;
        return std::to_string(m.a * cx + m.b * cy + m.e + 0.5) + "," + std::to_string(m.c * cx + m.d * cy + m.f + 0.5);
    };
    const std::string points = "0,0 " + to(0, 0) + "  " + std::to_string(kSide) + ",0 " + to(kSide, 0) + "  0," +
                               std::to_string(kSide) + " " + to(0, kSide);
    const std::string command = "MAGICK_CONFIGURE_PATH='" + source().folder.path() + "' MAGICK_THREAD_LIMIT=" +
                                std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " convert '" + source().file +
                                "' -define distort:viewport=" + std::to_string(kWindowW) + "x" +
                                std::to_string(kWindowH) + "+0+0 -distort Affine '" + points + "'" +
                                magickSizeTo(source().folder.path() + "/size.txt") + " 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0 || !magickSizeIs(source().folder.path() + "/size.txt", kWindowW, kWindowH)) {
            state.SkipWithError("convert failed or made another size");
            return;
        }
    setRate(state);
}

// Processor time of the whole process: libvips works on a thread of its own.
BENCHMARK(Ours)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->MeasureProcessCPUTime();
BENCHMARK(OursCold)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(VipsAffine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(VipsResize)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(ImageMagick)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time (warm or cold, organisation 3 or 4) / the faster libvips time (affine or "
                    "resize), libvips on one thread; ImageMagick with MAGICK_THREAD_LIMIT at the core count\n");
        table("elapsed", [this](const std::string& name) { return timeOf(name); }, true);
        table("processor", [this](const std::string& name) { return cpuTimeOf(name); }, false);
    }

private:
    template <class Time>
    void table(const char* what, Time time, bool withMagick)
    {
        std::printf("\n%s times (ms)\n%-6s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", what, "view", "warm3",
                    "warm4", "cold3", "cold4", "affine", "resize", "magick", "w3/vips", "w4/vips", "c3/vips",
                    "c4/vips");
        for (int v = 0; v < 5; ++v) {
            const std::string index = std::to_string(v);
            const double warm3 = time("Ours/" + index + "/3/min_time:0.500/process_time");
            const double warm4 = time("Ours/" + index + "/4/min_time:0.500/process_time");
            const double cold3 = time("OursCold/" + index + "/3/iterations:3/process_time");
            const double cold4 = time("OursCold/" + index + "/4/iterations:3/process_time");
            const double affine = time("VipsAffine/" + index + "/iterations:3/process_time");
            const double resize = time("VipsResize/" + index + "/iterations:3/process_time");
            const double magick = withMagick ? time("ImageMagick/" + index + "/iterations:1") : 0;
            const double vips = affine > 0 && resize > 0 ? std::min(affine, resize) : std::max(affine, resize);
            auto ratio = [vips](double a) { return vips > 0 ? a / vips : 0.0; };
            std::printf("%-6s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f %8.2f %8.2f\n", kViews[v].name,
                        warm3, warm4, cold3, cold4, affine, resize, magick, ratio(warm3), ratio(warm4), ratio(cold3),
                        ratio(cold4));
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    const int status = runBesideVips(argc, argv, reporter);
    return status;
}
