// Generation 3 decoding beside OpenJPEG: the generation 2 benchmark's picture, a 4096x4096
// plasma (ImageMagick's plasma:fractal, seed 7, or the picture VEXI_BENCH_PICTURE names,
// scaled to that size by ImageMagick), forged losslessly into a generation 3 file
// (RGB to YIQ, subblocks of 64, five levels, band by band from the coarsest, the chunks'
// bytes first and their lengths in a table behind them) and compressed losslessly by
// opj_compress (reversible 5-3, six resolutions). Both decode from their files on one
// thread: the whole image, a 512x512 window in the middle and the whole image two levels
// down. Each run reports Mpx/s of the decoded area and the peak resident memory the decode
// added; a table of ratios to OpenJPEG closes the run. Every decode of ours is checked
// against what the forge says the area holds (a checksum of its samples); OpenJPEG's by
// its size. Before the runs, a table gives what each decode reads of its file through
// read(), opening included, beside the file's size: ours, ours of the same picture with
// each chunk's length before its bytes (no table: a read walks the chunks up to the last
// it needs), and OpenJPEG's.
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include "bench/decode_peers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace Nimbrel;

namespace {

BenchFolder& folder()
{
    static BenchFolder made;
    return made;
}

bool g_ready = false;

constexpr std::size_t kAreaCount = std::size(kDecodeAreas);
// The checksum of each area's 8-bit RGB samples as the forge expects them.
uint64_t g_expected[kAreaCount];

std::size_t indexOf(DecodeArea area)
{
    for (std::size_t index = 0; index < kAreaCount; ++index)
        if (kDecodeAreas[index].level == area.level && kDecodeAreas[index].window == area.window)
            return index;
    return 0;
}

bool writeBytes(const std::string& path, const PixaTest::Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

bool forgeFile(const std::string& ppm, const std::string& out, const std::string& interleaved,
               const std::string& sums)
{
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 5;
    recipe.subblockSize = 64;
    recipe.transform = Mg3ColorTransform::kRgbToYiq;
    const PixaTest::Mg3Planes picture = PixaTest::readPnmPlanes(ppm);
    recipe.style = Mg3OrderStyle::kInterleaved;
    if (!writeBytes(interleaved, PixaTest::forgeMg3Image(picture, recipe).bytes))
        return false;
    recipe.style = Mg3OrderStyle::kDataFirst;
    const auto forged = PixaTest::forgeMg3Image(picture, recipe);
    if (!writeBytes(out, forged.bytes))
        return false;
    std::ofstream expected(sums);
    for (const DecodeArea area : kDecodeAreas) {
        PixaTest::Mg3Planes planes = forged.expectedAt(uint8_t(area.level));
        if (area.window)
            planes = PixaTest::cropPlanes(planes, kDecodeWindowAt, kDecodeWindowAt,
                                          kDecodeWindowAt + kDecodeWindow - 1, kDecodeWindowAt + kDecodeWindow - 1);
        const PixaTest::Bytes samples = PixaTest::interleavedSamples(planes, 1);
        expected << decodedChecksum(samples.data(), samples.size()) << "\n";
    }
    return bool(expected);
}

bool readExpected(const std::string& sums)
{
    std::ifstream expected(sums);
    for (uint64_t& sum : g_expected)
        expected >> sum;
    return bool(expected);
}

void makeFiles()
{
    if (!folder().create())
        return;
    const std::string ppm = folder().path("plasma.ppm");
    const std::string j2k = folder().path("plasma.j2k");
    const std::string picture = decodePictureCommand(ppm);
    const std::string compress = "opj_compress -i " + ppm + " -o " + j2k + " -n 6 > /dev/null";
    if (std::system(picture.c_str()) != 0 || std::system(compress.c_str()) != 0 || fileSizeOf(j2k) == 0)
        return;
    // The forge holds several copies of the picture's bands: it runs in a child so that
    // the decoders' peaks start from a small process.
    if (!inChild([&] {
            return forgeFile(ppm, folder().path("plasma.sid"), folder().path("interleaved.sid"),
                             folder().path("plasma.sums"));
        }) ||
        !readExpected(folder().path("plasma.sums")))
        return;
    std::filesystem::remove(ppm);
    std::printf("files: generation 3 %ju bytes (lengths before the bytes %ju), JPEG 2000 %ju bytes\n",
                fileSizeOf(folder().path("plasma.sid")), fileSizeOf(folder().path("interleaved.sid")), fileSizeOf(j2k));
    g_ready = true;
}

// Opens the file, sets the navigator on the area and decodes it into 8-bit RGB; false
// when the navigator's area is not the one asked for or its samples are not the forge's.
bool decodeMg3File(const std::string& name, DecodeArea area)
{
    SidFileImage image(FileSpecification(folder().path(name).c_str()), 0);
    MrSIDNavigator navigator(image);
    navigator.setLevel(area.level);
    if (area.window) {
        navigator.moveTo(kDecodeWindowAt, kDecodeWindowAt, kUpperLeft);
        navigator.resize(kDecodeWindow, kDecodeWindow, kUpperLeft);
    } else {
        navigator.moveTo(0, 0, kUpperLeft);
        navigator.resize(kDecodeSide >> area.level, kDecodeSide >> area.level, kUpperLeft);
    }
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kRGB), kUint8));
    navigator.readScene(buffer);
    const int64_t pixels = int64_t(navigator.getSupportWidth()) * navigator.getSupportHeight();
    return pixels == pixelsOf(area) && buffer.getData() && buffer.getRowBytes() == navigator.getSupportWidth() * 3 &&
           decodedChecksum(buffer.getData(), std::size_t(pixels) * 3) == g_expected[indexOf(area)];
}

bool decodeMg3(DecodeArea area)
{
    return decodeMg3File("plasma.sid", area);
}

bool decodeOpenJpeg(DecodeArea area)
{
    return decodeOpenJpegArea(folder().path("plasma.j2k"), area);
}

void BM_Mg3(benchmark::State& state)
{
    TransformerRegistry::registerDefaults();
    timeDecodes(state, g_ready, "BM_Mg3", decodeMg3);
}

void BM_OpenJpeg(benchmark::State& state)
{
    timeDecodes(state, g_ready, "BM_OpenJpeg", decodeOpenJpeg);
}

// Arguments: level, window (1) or whole image (0).
#define AREAS ->Args({0, 0})->Args({0, 1})->Args({2, 0})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Mg3) AREAS;
BENCHMARK(BM_OpenJpeg) AREAS;

void prepare()
{
    TransformerRegistry::registerDefaults();
    makeFiles();
    if (!g_ready)
        return;
    const double sizes[] = {double(fileSizeOf(folder().path("plasma.sid"))),
                            double(fileSizeOf(folder().path("interleaved.sid"))),
                            double(fileSizeOf(folder().path("plasma.j2k")))};
    std::printf("\n%-20s %s\n", "area (level/window)",
                "MB read (times the file, read calls): generation 3 / lengths before the bytes / OpenJPEG");
    for (const DecodeArea area : kDecodeAreas) {
        const DecodeCost costs[] = {costOf([area] { return decodeMg3(area); }),
                                    costOf([area] { return decodeMg3File("interleaved.sid", area); }),
                                    costOf([area] { return decodeOpenJpeg(area); })};
        decodePeaks()[runName("BM_Mg3", area)] = costs[0].megabytes;
        decodePeaks()[runName("BM_OpenJpeg", area)] = costs[2].megabytes;
        std::printf("%-20s", runName("", area).substr(1).c_str());
        for (std::size_t file = 0; file < std::size(costs); ++file)
            std::printf("%s%.1f (%.2f, %ju)", file == 0 ? " " : " / ", double(costs[file].read.bytes) / 1e6,
                        double(costs[file].read.bytes) / sizes[file], costs[file].read.calls);
        std::printf("\n");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    DecodeRatioReporter reporter("BM_Mg3", "BM_OpenJpeg", "generation 3 over OpenJPEG: time, processor time, peak RSS");
    return runBenchmarks(argc, argv, reporter, prepare);
}
