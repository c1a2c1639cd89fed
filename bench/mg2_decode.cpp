// Generation 2 decoding beside OpenJPEG: a 4096x4096 plasma picture (ImageMagick's
// plasma:fractal, seed 7, or the picture VEXI_BENCH_PICTURE names, scaled to that size by
// ImageMagick) compressed by opj_compress -I -r 20, and the same picture forged
// into a generation 2 file whose uniform band step is searched until the file is as large
// as the JPEG 2000 one. Both decode from their files on one thread: the whole image, a
// 512x512 window in the middle and the whole image two levels down. Before anything is
// timed, every area of both decoders is compared with the picture (its 4x4 means two
// levels down) and must come close to it; each timed generation 2 decode must then give
// the same pixels again, by checksum. Each run reports Mpx/s of the decoded area and the
// peak resident memory the decode added; a table of ratios to OpenJPEG closes the run.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
// Both files hold the picture at about 20:1 (both decoders give 36 to 40 dB, two levels
// down against plain 4x4 means too); a decoder that gives anything else falls far below.
constexpr double kLeastPsnr = 30.0;

// The picture and both compressed files, in a folder that goes with the program.
class Files {
public:
    std::string path(const std::string& name) const { return m_folder.path(name); }
    bool ready() const { return m_ready; }
    void make();
    void fail() { m_ready = false; }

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
    const std::string picture = decodePictureCommand(ppm);
    const std::string compress = "opj_compress -i " + ppm + " -o " + j2k + " -I -r 20 > /dev/null";
    if (std::system(picture.c_str()) != 0 || std::system(compress.c_str()) != 0 || fileSizeOf(j2k) == 0)
        return;
    // The forge holds several copies of the picture in double precision: it runs in a
    // child so that the decoders' peaks start from a small process.
    if (!inChild([&] { return forgeToSize(ppm, fileSizeOf(j2k), path("plasma.sid")); }))
        return;
    std::printf("files: generation 2 %ju bytes, JPEG 2000 %ju bytes\n", fileSizeOf(path("plasma.sid")),
                fileSizeOf(j2k));
    m_ready = true;
}

int32_t sideOf(DecodeArea area)
{
    return area.window ? kWindow : kSide >> area.level;
}

// The picture as an area should show it: the window cut out, two levels down the means
// of 4x4 pixels; interleaved RGB, rows one after another.
std::vector<uint8_t> referenceOf(const std::vector<uint8_t>& picture, DecodeArea area)
{
    const int32_t side = sideOf(area);
    const int32_t origin = area.window ? kWindowAt : 0;
    const int32_t scale = 1 << area.level;
    std::vector<uint8_t> reference(size_t(side) * side * 3);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx)
                        sum += picture[(size_t(origin + y * scale + dy) * kSide + size_t(origin + x * scale + dx)) * 3 +
                                       size_t(c)];
                reference[(size_t(y) * side + size_t(x)) * 3 + size_t(c)] =
                    uint8_t((sum + scale * scale / 2) / (scale * scale));
            }
    return reference;
}

// Peak signal to noise of the decoded samples (sample(n) for the n-th of the reference's)
// against the reference, in dB.
template <typename Sample>
double psnrOf(const std::vector<uint8_t>& reference, Sample sample)
{
    double squares = 0;
    for (size_t n = 0; n < reference.size(); ++n) {
        const double error = double(sample(n)) - double(reference[n]);
        squares += error * error;
    }
    const double mean = squares / double(std::max<size_t>(reference.size(), 1));
    return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : INFINITY;
}

std::map<std::string, uint64_t>& mg2Checksums()
{
    static std::map<std::string, uint64_t> byRun;
    return byRun;
}

// Opens the file, sets the navigator on the area and decodes it into 8-bit RGB; false
// when the navigator's area is not the one asked for or the check of the scene fails.
bool decodeMg2Checked(DecodeArea area, const std::function<bool(const SceneBuffer&)>& check)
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
    return int64_t(navigator.getSupportWidth()) * navigator.getSupportHeight() == pixelsOf(area) &&
           buffer.getRowBytes() == sideOf(area) * 3 && check(buffer);
}

size_t sceneBytes(const SceneBuffer& buffer)
{
    return size_t(buffer.getRowBytes()) * size_t(buffer.getExtent().getHeight());
}

bool anyScene(const SceneBuffer&)
{
    return true;
}

// The timed decode: the pixels the check before the runs accepted, by checksum.
bool decodeMg2(DecodeArea area)
{
    const auto expected = mg2Checksums().find(runName("BM_Mg2", area));
    return expected != mg2Checksums().end() && decodeMg2Checked(area, [&](const SceneBuffer& buffer) {
               return decodedChecksum(buffer.getData(), sceneBytes(buffer)) == expected->second;
           });
}

bool decodeOpenJpeg(DecodeArea area)
{
    return decodeOpenJpegArea(files().path("plasma.j2k"), area);
}

// Both decoders' pixels of every area against the picture; keeps the checksum of the
// generation 2 pixels for the timed runs. False when a decoder fails or misses the picture.
bool checkDecodes()
{
    std::vector<uint8_t> picture;
    if (!readPpm(files().path("plasma.ppm"), picture))
        return false;
    bool good = true;
    for (const DecodeArea area : kDecodeAreas) {
        const std::vector<uint8_t> reference = referenceOf(picture, area);
        double ours = 0, peer = 0;
        const bool oursDecoded = decodeMg2Checked(area, [&](const SceneBuffer& buffer) {
            if (sceneBytes(buffer) != reference.size())
                return false;
            const uint8_t* data = buffer.getData();
            ours = psnrOf(reference, [data](size_t n) { return data[n]; });
            mg2Checksums()[runName("BM_Mg2", area)] = decodedChecksum(data, sceneBytes(buffer));
            return true;
        });
        const bool peerDecoded = decodeOpenJpegArea(files().path("plasma.j2k"), area, [&](const opj_image_t& image) {
            peer = psnrOf(reference, [&image](size_t n) { return image.comps[n % 3].data[n / 3]; });
            return true;
        });
        // A picture of fine detail (noise) keeps less at 20:1: there ours must come close to
        // OpenJPEG's figure instead.
        const double least = PictureFile::given() ? std::min(kLeastPsnr, peer - 3) : kLeastPsnr;
        std::printf("check %s: generation 2 %.1f dB, OpenJPEG %.1f dB against the picture (at least %.1f)\n",
                    runName("", area).c_str() + 1, ours, peer, least);
        good = good && oursDecoded && peerDecoded && ours >= least && peer >= least;
    }
    return good;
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
    // The peaks first, from a heap that the checks have not grown yet.
    for (const DecodeArea area : kDecodeAreas) {
        decodePeaks()[runName("BM_Mg2", area)] = peakOf([area] { return decodeMg2Checked(area, anyScene); });
        decodePeaks()[runName("BM_OpenJpeg", area)] = peakOf([area] { return decodeOpenJpeg(area); });
    }
    const bool checked = checkDecodes();
    std::filesystem::remove(files().path("plasma.ppm"));
    if (!checked) {
        std::printf("the decoded pixels failed their check: no run is timed\n");
        files().fail();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    DecodeRatioReporter reporter("BM_Mg2", "BM_OpenJpeg", "generation 2 over OpenJPEG: time, processor time, peak RSS");
    return runBenchmarks(argc, argv, reporter, prepare);
}
