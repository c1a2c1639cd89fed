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

#include "bench/ratio_reporter.h"

#include <openjpeg.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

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

constexpr int32_t kSide = 4096;
constexpr int32_t kWindow = 512;
constexpr int32_t kWindowAt = (kSide - kWindow) / 2;
constexpr uint32_t kLevels = 5;

// The picture and both compressed files, in a folder that goes with the program.
class Files {
public:
    ~Files()
    {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    bool ready() const { return m_ready; }
    void make();

private:
    std::string m_folder;
    bool m_ready = false;
};

Files& files()
{
    static Files made;
    return made;
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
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
    std::string pattern = (std::filesystem::temp_directory_path() / "vexi-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return;
    m_folder = pattern;
    const std::string ppm = path("plasma.ppm");
    const std::string j2k = path("plasma.j2k");
    const std::string picture = "convert -seed 7 -size " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                                " plasma:fractal -depth 8 ppm:" + ppm;
    const std::string compress = "opj_compress -i " + ppm + " -o " + j2k + " -I -r 20 > /dev/null";
    if (std::system(picture.c_str()) != 0 || std::system(compress.c_str()) != 0 || sizeOf(j2k) == 0)
        return;
    // The forge holds several copies of the picture in double precision: it runs in a
    // child so that the decoders' peaks start from a small process.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool made = forgeToSize(ppm, sizeOf(j2k), path("plasma.sid"));
        std::fflush(stdout);
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return;
    std::filesystem::remove(ppm);
    std::printf("files: generation 2 %ju bytes, JPEG 2000 %ju bytes\n", sizeOf(path("plasma.sid")), sizeOf(j2k));
    m_ready = true;
}

// Resident kilobytes from /proc/self/status: VmRSS now or VmHWM, the peak.
long residentKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(key));
    return 0;
}

struct Area {
    int32_t level;
    bool window;
};

// The whole image, the window and the whole image two levels down.
constexpr Area kAreas[] = {{0, false}, {0, true}, {2, false}};

Area areaOf(const benchmark::State& state)
{
    return {int32_t(state.range(0)), state.range(1) != 0};
}

int64_t pixelsOf(Area area)
{
    const int64_t side = area.window ? kWindow : kSide >> area.level;
    return side * side;
}

// Opens the file, sets the navigator on the area and decodes it into 8-bit RGB; false
// when the navigator's area is not the one asked for.
bool decodeMg2(Area area)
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

// The same area through libopenjp2, in the calling thread (a pool of one would decode in
// a worker of its own): the reduction, and a decode area in full-resolution coordinates
// for the window.
bool decodeOpenJpeg(Area area)
{
    const std::string path = files().path("plasma.j2k");
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = OPJ_UINT32(area.level);
    opj_image_t* image = nullptr;
    bool decoded = stream && codec && opj_setup_decoder(codec, &parameters) && opj_codec_set_threads(codec, 0) &&
                   opj_read_header(stream, codec, &image);
    if (decoded && area.window)
        decoded = opj_set_decode_area(codec, image, kWindowAt, kWindowAt, kWindowAt + kWindow, kWindowAt + kWindow);
    decoded = decoded && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    if (decoded) {
        benchmark::DoNotOptimize(image->comps[0].data);
        decoded = image->numcomps == 3 && int64_t(image->comps[0].w) * image->comps[0].h == pixelsOf(area);
    }
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return decoded;
}

// The peak resident memory one decode adds, in MB: measured in a child of the still small
// program, on a fresh heap, so that memory a decode before it kept cannot hide it.
double peakOf(bool (*decode)(Area), Area area)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return 0;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKb("VmRSS:");
        double megabytes = -1;
        try {
            if (decode(area))
                megabytes = double(residentKb("VmHWM:") - before) / 1024;
        } catch (...) {
        }
        const bool written = ::write(channel[1], &megabytes, sizeof megabytes) == sizeof megabytes;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    double megabytes = 0;
    if (child < 0 || ::read(channel[0], &megabytes, sizeof megabytes) != sizeof megabytes)
        megabytes = 0;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return megabytes;
}

std::map<std::string, double>& peaks()
{
    static std::map<std::string, double> byRun;
    return byRun;
}

// The run's name as the library gives it: the benchmark's, then its arguments.
std::string runName(const char* name, Area area)
{
    std::string run(name);
    run += '/';
    run += std::to_string(area.level);
    run += area.window ? "/1" : "/0";
    return run;
}

void timeDecodes(benchmark::State& state, const char* name, bool (*decode)(Area))
{
    if (!files().ready()) {
        state.SkipWithError("the files were not made");
        return;
    }
    const Area area = areaOf(state);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!decode(area)) {
            state.SkipWithError("the decode did not give the area");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["Mpx/s"] = seconds > 0 ? double(pixelsOf(area)) * double(state.iterations()) / 1e6 / seconds : 0;
    state.counters["peak_RSS_MB"] = peaks()[runName(name, area)];
}

void BM_Mg2(benchmark::State& state)
{
    TransformerRegistry::registerDefaults();
    timeDecodes(state, "BM_Mg2", decodeMg2);
}

void BM_OpenJpeg(benchmark::State& state)
{
    timeDecodes(state, "BM_OpenJpeg", decodeOpenJpeg);
}

// Arguments: level, window (1) or whole image (0).
#define AREAS ->Args({0, 0})->Args({0, 1})->Args({2, 0})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Mg2) AREAS;
BENCHMARK(BM_OpenJpeg) AREAS;

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %s\n", "area (level/window)", "generation 2 over OpenJPEG: time, peak RSS");
        for (const Area area : kAreas) {
            const std::string mg2 = runName("BM_Mg2", area);
            const std::string peer = runName("BM_OpenJpeg", area);
            const double oursTime = timeOf(mg2);
            const double peerTime = timeOf(peer);
            const double peerPeak = peaks()[peer];
            if (oursTime > 0 && peerTime > 0)
                std::printf("%-26s %.2f, %s\n", mg2.substr(7).c_str(), oursTime / peerTime,
                            peerPeak > 0 ? std::to_string(peaks()[mg2] / peerPeak).c_str() : "-");
        }
    }
};

void prepare()
{
    TransformerRegistry::registerDefaults();
    files().make();
    if (!files().ready())
        return;
    for (const Area area : kAreas) {
        peaks()[runName("BM_Mg2", area)] = peakOf(decodeMg2, area);
        peaks()[runName("BM_OpenJpeg", area)] = peakOf(decodeOpenJpeg, area);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, prepare);
}
