// Thumbnails of a standard image definition beside libvips and ImageMagick: a 256 x 256 box
// of a 20000 x 20000 RGB TIFF, once in strips and once in 512 x 512 tiles with reduced
// frames of half, a quarter, ... down to 312 pixels.
//
// Ours: the object enabler loaded into the host stand-in, the definition's loadThumbnail
// (the file is read afresh each time: the definition keeps only its read descriptor).
// libvips: vips_thumbnail of the file, in this process on one thread. ImageMagick:
// `convert FILE[0] -thumbnail 256x256 null:`, a process per run. A table of time ratios
// closes the run.
#include "bench/bench_support.h"
#include "bench/enabler_host.h"
#include "bench/ratio_reporter.h"
#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 20000;
constexpr int kTile = 512;
constexpr int kBox = 256;
const char* const kLayouts[] = {"strips", "tiles"};

std::uint8_t sampleAt(int x, int y, int c)
{
    const bool grid = x % 1000 < 8 || y % 1000 < 8;
    const int dx = (x % 2000) - 1000, dy = (y % 2000) - 1000;
    if (grid)
        return 255;
    if (dx * dx + dy * dy < 400 * 400)
        return std::uint8_t(c == 0 ? 220 : 40);
    return std::uint8_t(c == 0 ? x * 255 / kSide : c == 1 ? y * 255 / kSide : (x + y) * 255 / (2 * kSide));
}

void setRgbFields(TIFF* tif, int side)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
}

bool writeStrips(const std::string& file)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        return false;
    setRgbFields(tif, kSide);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> row(size_t(kSide) * 3);
    bool ok = true;
    for (int y = 0; y < kSide && ok; ++y) {
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + c] = sampleAt(x, y, c);
        ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// The full frame, then frames of a half, a quarter, ... while they reach 312 pixels, each
// marked reduced and sampled from the full picture.
bool writeTiledPyramid(const std::string& file)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        return false;
    std::vector<std::uint8_t> tile(size_t(kTile) * kTile * 3);
    bool ok = true;
    for (int step = 1; kSide / step >= 312 && ok; step *= 2) {
        const int side = kSide / step;
        setRgbFields(tif, side);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        if (step > 1)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        for (int ty = 0; ty < side && ok; ty += kTile)
            for (int tx = 0; tx < side && ok; tx += kTile) {
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x)
                        for (int c = 0; c < 3; ++c)
                            tile[(size_t(y) * kTile + x) * 3 + c] =
                                tx + x < side && ty + y < side ? sampleAt((tx + x) * step, (ty + y) * step, c) : 0;
                ok = TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) > 0;
            }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

struct Sources {
    BenchFolder folder{"vexi-bench-thumbnail"};
    std::string files[2];
    Sources()
    {
        if (folder.path().empty())
            return;
        const std::string strips = folder.path() + "/strips.tif", tiles = folder.path() + "/tiles.tif";
        if (writeStrips(strips))
            files[0] = strips;
        if (writeTiledPyramid(tiles))
            files[1] = tiles;
        writeMagickPolicy(folder.path());
    }
};

Sources& sources()
{
    static Sources s;
    return s;
}

// The host stand-in with the object enabler loaded and a definition of each file.
struct Host {
    EnablerHost enabler{sources().folder.path()};
    DrDbObjectId definitions[2];
    bool ready = enabler.addDefinition(kLayouts[0], sources().files[0], definitions[0]) &&
                 enabler.addDefinition(kLayouts[1], sources().files[1], definitions[1]);

    bool thumbnail(int layout)
    {
        DrDbRasterImageDef* definition = EnablerHost::openForWrite(definitions[layout]);
        if (!definition)
            return false;
        std::uint16_t width = kBox, height = kBox;
        const bool ok = definition->loadThumbnail(width, height, nullptr, 0) == Drft::eOk && width == kBox;
        definition->close();
        return ok;
    }
};

// The enabler makes its own imaging session when it loads.
Host& host()
{
    static Host h;
    return h;
}

// Argument: layout.
void Ours(benchmark::State& state)
{
    if (sources().files[state.range(0)].empty() || !host().ready) {
        state.SkipWithError("the file, the enabler or the definition did not load");
        return;
    }
    for (auto _ : state)
        if (!host().thumbnail(int(state.range(0)))) {
            state.SkipWithError("loadThumbnail failed");
            return;
        }
}

void Vips(benchmark::State& state)
{
    const std::string& file = sources().files[state.range(0)];
    for (auto _ : state) {
        VipsImage* out = nullptr;
        void* pixels = nullptr;
        size_t size = 0;
        // As ours: the thumbnail fills the box's width.
        if (vips_thumbnail(file.c_str(), &out, kBox, "height", kBox, nullptr) == 0 && vips_image_get_width(out) == kBox)
            pixels = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        if (out)
            g_object_unref(out);
        if (!pixels) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
    }
}

void ImageMagick(benchmark::State& state)
{
    const std::string command = "MAGICK_CONFIGURE_PATH='" + sources().folder.path() + "' MAGICK_THREAD_LIMIT=" +
                                std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " convert '" +
                                sources().files[state.range(0)] + "[0]' -thumbnail " + std::to_string(kBox) + "x" +
                                std::to_string(kBox) + magickSizeTo(sources().folder.path() + "/size.txt") +
                                " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        // As ours: the thumbnail fills the box's width.
        std::ifstream printed(sources().folder.path() + "/size.txt");
        int width = 0, height = 0;
        printed >> width >> height;
        if (width != kBox || height <= 0 || height > kBox) {
            state.SkipWithError("not a thumbnail of the box's width");
            return;
        }
    }
}

BENCHMARK(Ours)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Vips)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImageMagick)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time; libvips on one thread; ImageMagick with MAGICK_THREAD_LIMIT "
                    "at the core count\n");
        std::printf("%-7s %9s %9s %9s %10s %10s\n", "layout", "ours", "vips", "magick", "ours/vips", "ours/magick");
        for (int layout = 0; layout < 2; ++layout) {
            const std::string index = std::to_string(layout);
            const double ours = timeOf("Ours/" + index + "/iterations:3");
            const double vips = timeOf("Vips/" + index + "/iterations:3");
            const double magick = timeOf("ImageMagick/" + index + "/iterations:1");
            auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            std::printf("%-7s %9.1f %9.1f %9.1f %10.3f %10.3f\n", kLayouts[layout], ours, vips, magick,
                        ratio(ours, vips), ratio(ours, magick));
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBesideVips(argc, argv, reporter);
}
