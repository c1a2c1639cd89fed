// Loading a standard image definition through the whole implementation chain (the host
// extension module's implementation in front of the object enabler's and the host's), the
// search for the file's transparency included, beside a plain libtiff read of the same file.
//
// The file: a 10000 x 10000 RGBA TIFF in 512 x 512 uncompressed tiles whose only pixel of
// alpha 0 is the last one, so that both sides read every pixel. Ours: unload, load, and the
// transparency colour found. libtiff: every tile read and the first pixel of alpha 0 found.
#include "bench/bench_support.h"
#include "bench/enabler_host.h"
#include "bench/ratio_reporter.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 10000;
constexpr int kTile = 512;
constexpr uint32_t kLastPixel = 0x00030201u;

bool writeTiles(const std::string& file)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    std::vector<uint32_t> tile(size_t(kTile) * kTile);
    bool ok = true;
    for (int ty = 0; ty < kSide && ok; ty += kTile)
        for (int tx = 0; tx < kSide && ok; tx += kTile) {
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x) {
                    const int px = tx + x, py = ty + y;
                    uint32_t pixel = uint32_t(px & 0xFF) | uint32_t(py & 0xFF) << 8 | uint32_t((px ^ py) & 0xFF) << 16 |
                                     0xFF000000u;
                    if (px == kSide - 1 && py == kSide - 1)
                        pixel = kLastPixel;
                    tile[size_t(y) * kTile + x] = pixel;
                }
            ok = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) > 0;
        }
    TIFFClose(tif);
    return ok;
}

struct Source {
    BenchFolder folder{"vexi-bench-image-load"};
    std::string file;
    Source()
    {
        if (!folder.path().empty() && writeTiles(folder.path() + "/rgba.tif"))
            file = folder.path() + "/rgba.tif";
    }
};

Source& source()
{
    static Source s;
    return s;
}

// The host extension module loaded (and with it the object enabler) over a working drawing.
struct Host {
    EnablerHost enabler{source().folder.path(), "VexiIb", VEXI_IB_MODULE};
    DrDbObjectId definition;
    bool ready = enabler.loaded() && enabler.addDefinition("rgba", source().file, definition);

    bool load()
    {
        DrDbRasterImageDef* opened = EnablerHost::openForWrite(definition);
        if (!opened)
            return false;
        opened->unload(0);
        // As a definition the module sees for the first time: the file is searched again.
        auto* imp = VexiUtils::getVexiImpRasterImageDef(opened);
        if (imp)
            imp->unsetTransColor();
        bool ok = opened->load() == Drft::eOk;
        ok = ok && imp && imp->isSetTransColor() && imp->transColor().value == kLastPixel;
        opened->close();
        return ok;
    }
};

Host& host()
{
    static Host h;
    return h;
}

void Ours(benchmark::State& state)
{
    if (source().file.empty() || !host().ready) {
        state.SkipWithError("the file, the modules or the definition did not load");
        return;
    }
    for (auto _ : state)
        if (!host().load()) {
            state.SkipWithError("the load did not find the transparent pixel");
            return;
        }
}

void Libtiff(benchmark::State& state)
{
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(source().file.c_str(), "r");
        if (!tif) {
            state.SkipWithError("libtiff did not open the file");
            return;
        }
        const int across = (kSide + kTile - 1) / kTile;
        std::vector<std::vector<uint32_t>> band(size_t(across), std::vector<uint32_t>(size_t(kTile) * kTile));
        bool found = false;
        // Tile rows one after another, the first alpha 0 in row order within the band.
        for (int ty = 0; ty < kSide && !found; ty += kTile) {
            for (int t = 0; t < across; ++t)
                TIFFReadEncodedTile(tif, TIFFComputeTile(tif, uint32_t(t * kTile), uint32_t(ty), 0, 0),
                                    band[size_t(t)].data(), tsize_t(band[size_t(t)].size() * 4));
            for (int y = 0; y < kTile && ty + y < kSide && !found; ++y)
                for (size_t t = 0; t < band.size() && !found; ++t)
                    for (int x = 0; x < kTile && int(t) * kTile + x < kSide; ++x)
                        if ((band[t][size_t(y) * kTile + x] >> 24) == 0) {
                            found = band[t][size_t(y) * kTile + x] == kLastPixel;
                            break;
                        }
        }
        TIFFClose(tif);
        if (!found) {
            state.SkipWithError("libtiff did not find the transparent pixel");
            return;
        }
    }
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Libtiff)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double ours = timeOf("Ours/iterations:3");
        const double peer = timeOf("Libtiff/iterations:3");
        std::printf("\nratio = our time / libtiff's time: %.3f (ours %.1f ms, libtiff %.1f ms)\n",
                    peer > 0 ? ours / peer : 0.0, ours, peer);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
