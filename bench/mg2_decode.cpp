// Generation 2 decoding beside OpenJPEG: a 4096x4096 plasma picture (ImageMagick's
// plasma:fractal, seed 7) compressed by opj_compress -I -r 20, and the same picture forged
// into a generation 2 file whose uniform band step is searched until the file is as large
// as the JPEG 2000 one. Both decode from their files on one thread: the whole image, a
// 512x512 window in the middle and the whole image two levels down. Each run reports
// Mpx/s of the decoded area and the peak resident memory the decode added; a table of
// ratios to OpenJPEG closes the run.
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/mrsid/mg2_image_forge.h"

#include "bench/decode_peers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace Nimbrel;
namespace Forge = PixaTest::Mg2Forge;

namespace {

constexpr int32_t kSide = kDecodeSide;
constexpr int32_t kWindow = kDecodeWindow;
constexpr int32_t kWindowAt = kDecodeWindowAt;
constexpr uint32_t kLevels = 5;

// The picture and both compressed files, in a folder that goes with the program.
class Files {
public:
    std::string path(const std::string& name) const { return m_folder.path(name); }
    bool ready() const { return m_ready; }
    void make();

private:
    BenchFolder m_folder;
    bool m_ready = false;
};

Files& files()
{
    static Files made;
    return made;
}

bool readPpm(const std::string& path, std::vector<uint8_t>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    if (magic != "P6" || width != kSide || height != kSide || maxval != 255)
        return false;
    rgb.resize(size_t(kSide) * kSide * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(in);
}

// Forges the picture at the band step that brings the file closest to the target size:
// the size falls about as a power of the step, so each try corrects the step by the
// slope seen so far. Writes the closest file and prints the steps tried.
bool forgeToSize(const std::string& ppm, std::uintmax_t target, const std::string& out)
{
    std::vector<uint8_t> rgb;
    if (!readPpm(ppm, rgb))
        return false;
    const Forge::Picture picture = Forge::pictureFromRgb(kSide, kSide, rgb);
    rgb = {};
    Forge::ImageOptions options;
    options.numLevels = kLevels;
    options.recordWidth = 128;
    options.recordHeight = 128;
    options.georeferenced = false;
    double step = 4, slope = -1.2;
    double lastStep = 0, lastSize = 0, bestMiss = INFINITY;
    Forge::ForgedImage best;
    for (int attempt = 0; attempt < 8; ++attempt) {
        options.steps = {float(step)};
        Forge::ForgedImage forged = Forge::forgeImage(picture, options);
        forged.pyramid = {};
        const double size = double(forged.bytes.size());
        std::printf("forge: band step %.5f -> %.0f bytes (JPEG 2000: %ju)\n", step, size, target);
        const double miss = std::fabs(size - double(target));
        if (miss < bestMiss) {
            bestMiss = miss;
            best = std::move(forged);
        }
        if (miss < 0.002 * double(target))
            break;
        if (lastSize > 0 && std::fabs(std::log(step / lastStep)) > 1e-9)
            slope = std::min(-0.1, std::log(size / lastSize) / std::log(step / lastStep));
        lastStep = step;
        lastSize = size;
        step *= std::exp(std::log(double(target) / size) / slope);
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(best.bytes.data()), std::streamsize(best.bytes.size()));
    return bool(file);
}

void Files::make()
{
    if (!m_folder.create())
        return;
    const std::string ppm = path("plasma.ppm");
    const std::string j2k = path("plasma.j2k");
    const std::string picture = "convert -seed 7 -size " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                                " plasma:fractal -depth 8 ppm:" + ppm;
    const std::string compress = "opj_compress -i " + ppm + " -o " + j2k + " -I -r 20 > /dev/null";
    if (std::system(picture.c_str()) != 0 || std::system(compress.c_str()) != 0 || fileSizeOf(j2k) == 0)
        return;
    // The forge holds several copies of the picture in double precision: it runs in a
    // child so that the decoders' peaks start from a small process.
    if (!inChild([&] { return forgeToSize(ppm, fileSizeOf(j2k), path("plasma.sid")); }))
        return;
    std::filesystem::remove(ppm);
    std::printf("files: generation 2 %ju bytes, JPEG 2000 %ju bytes\n", fileSizeOf(path("plasma.sid")),
                fileSizeOf(j2k));
    m_ready = true;
}

// Opens the file, sets the navigator on the area and decodes it into 8-bit RGB; false
// when the navigator's area is not the one asked for.
bool decodeMg2(DecodeArea area)
{
    SidFileImage image(FileSpecification(files().path("plasma.sid")), 0);
    MrSIDNavigator navigator(image);
    navigator.setLevel(area.level);
    if (area.window) {
        navigator.moveTo(kWindowAt, kWindowAt, kUpperLeft);
        navigator.resize(kWindow, kWindow, kUpperLeft);
    } else {
        navigator.moveTo(0, 0, kUpperLeft);
        navigator.resize(kSide >> area.level, kSide >> area.level, kUpperLeft);
    }
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kRGB), kUint8));
    navigator.readScene(buffer);
    benchmark::DoNotOptimize(buffer.getData());
    return int64_t(navigator.getSupportWidth()) * navigator.getSupportHeight() == pixelsOf(area);
}

bool decodeOpenJpeg(DecodeArea area)
{
    return decodeOpenJpegArea(files().path("plasma.j2k"), area);
}

void BM_Mg2(benchmark::State& state)
{
    TransformerRegistry::registerDefaults();
    timeDecodes(state, files().ready(), "BM_Mg2", decodeMg2);
}

void BM_OpenJpeg(benchmark::State& state)
{
    timeDecodes(state, files().ready(), "BM_OpenJpeg", decodeOpenJpeg);
}

// Arguments: level, window (1) or whole image (0).
#define AREAS ->Args({0, 0})->Args({0, 1})->Args({2, 0})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Mg2) AREAS;
BENCHMARK(BM_OpenJpeg) AREAS;

void prepare()
{
    TransformerRegistry::registerDefaults();
    files().make();
    if (!files().ready())
        return;
    for (const DecodeArea area : kDecodeAreas) {
        decodePeaks()[runName("BM_Mg2", area)] = peakOf([area] { return decodeMg2(area); });
        decodePeaks()[runName("BM_OpenJpeg", area)] = peakOf([area] { return decodeOpenJpeg(area); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    DecodeRatioReporter reporter("BM_Mg2", "BM_OpenJpeg", "generation 2 over OpenJPEG: time, peak RSS");
    return runBenchmarks(argc, argv, reporter, prepare);
}
