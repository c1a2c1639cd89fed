// Rotation beside libvips and ImageMagick on the same 6000 x 4000 image (or the picture
// VEXI_BENCH_PICTURE names, repeated to that size: see picture_file.h), RGB and gray,
// turned by 7 and 30 degrees: our three-shear rotation (Rotate) and nearest-neighbour
// rotation (NearestNeighborRotate) pulling every row of the result; libvips's
// vips_rotate (bilinear) on one thread in this process, from the same pixels in memory,
// its result summed by vips_avg so that every pixel is made; ImageMagick's `convert
// FILE -rotate A null:` on the same pixels written once as a PPM or PGM file, less the
// time of `convert FILE null:` (process start and decoding) measured in the same run.
// Mpx/s counts the source's pixels. A table of time ratios closes the run.
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/transform/rotate.h"

#include "bench/band_rows.h"
#include "bench/picture_file.h"
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bench/vips_peer.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kBandRows = 97;
const double kDegrees[] = {7, 30};

uint8_t sampleAt(int x, int y, int c)
{
    if (const PictureFile* picture = PictureFile::given())
        return picture->sample(x, y, c);
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 2 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// The picture: a band of distinct rows repeated, 8-bit gray or 32-bit RGB rows.
std::unique_ptr<BandRows> picture(bool rgb)
{
    if (rgb)
        return std::make_unique<BandRows>(kWidth, kHeight, PictureFile::bandRows(kBandRows, kHeight), sampleAt, 32);
    return std::make_unique<BandRows>(BandRows::gray, kWidth, kHeight, PictureFile::bandRows(kBandRows, kHeight), sampleAt);
}

double radians(int angle)
{
    return kDegrees[angle] * std::numbers::pi / 180;
}

void setRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// The rotated picture's edges, to the few pixels a rotation's bounds may round or pad
// (ImageMagick's are up to three pixels wider).
bool rotatedSize(Size size, int angle)
{
    const double c = std::cos(radians(angle)), s = std::sin(radians(angle));
    return std::abs(size.width - (kWidth * c + kHeight * s)) <= 3 && std::abs(size.height - (kWidth * s + kHeight * c)) <= 3;
}

// The checksums of our rotations' rows, [gray, RGB][angle]: a change meant only to make
// them faster keeps every pixel, and a run that does not fails instead of reporting a time.
constexpr uint32_t kShearsChecksum[2][2] = {{2260109971u, 2026854860u}, {2824098670u, 500705841u}};
constexpr uint32_t kNearestChecksum[2][2] = {{1908827819u, 4249820807u}, {3782680568u, 3769559663u}};

// Pulls every row; fails the run unless the result has the rotated picture's size and the
// expected checksum, which goes in "checksum".
void pull(benchmark::State& state, RowProviderInterface& rows, int angle, uint32_t expected)
{
    const Size size = rows.size();
    DataBuffer row(rows.bytesPerRow());
    int count = 0;
    uint32_t sum = 0;
    for (; rows.rowsRemaining() > 0; ++count) {
        rows.getNextRow(row);
        sum = checksumOf(sum, row.data(), size_t(rows.bytesPerRow()));
    }
    if (count != size.height || !rotatedSize(size, angle))
        state.SkipWithError("not the rotated picture's size");
    else if (!PictureFile::given() && sum != expected)
        state.SkipWithError("not the rotated picture's pixels");
    state.counters["checksum"] = double(sum);
}

// Arguments: colour (0 gray, 1 RGB), angle index.
void OursShears(benchmark::State& state)
{
    BenchSession session;
    const bool rgb = state.range(0) != 0;
    const ImagePixel fill = rgb ? ImagePixel(DataModelAttributes::kRgb, 0xFF000000) : ImagePixel(DataModelAttributes::kGray, 0);
    for (auto _ : state) {
        Rotate rotate(picture(rgb).release(), radians(int(state.range(1))), fill, false);
        pull(state, rotate, int(state.range(1)), kShearsChecksum[rgb][state.range(1)]);
    }
    setRate(state);
}

void OursNearest(benchmark::State& state)
{
    BenchSession session;
    const bool rgb = state.range(0) != 0;
    const ImagePixel fill = rgb ? ImagePixel(DataModelAttributes::kRgb, 0xFF000000) : ImagePixel(DataModelAttributes::kGray, 0);
    for (auto _ : state) {
        NearestNeighborRotate rotate(picture(rgb).release(), Matrix2d::rotation(radians(int(state.range(1))), Point2d()), fill);
        pull(state, rotate, int(state.range(1)), kNearestChecksum[rgb][state.range(1)]);
    }
    setRate(state);
}

// The picture as libvips holds it and as a file for ImageMagick, made once per colour.
struct PeerSources {
    VipsImage* vips[2] = {nullptr, nullptr};
    std::vector<uint8_t> pixels[2];
    std::string files[2];
    std::string folder;

    PeerSources()
    {
        char pattern[] = "/tmp/vexi-bench-rotate-XXXXXX";
        if (::mkdtemp(pattern))
            folder = pattern;
        for (int rgb = 0; rgb < 2; ++rgb) {
            const int bands = rgb ? 3 : 1;
            const auto rows = picture(rgb != 0);
            std::vector<uint8_t>& p = pixels[rgb];
            p.resize(size_t(kWidth) * kHeight * size_t(bands));
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    std::memcpy(&p[(size_t(y) * kWidth + size_t(x)) * size_t(bands)], rows->row(y) + size_t(x) * (rgb ? 4 : 1),
                                size_t(bands));
            vips[rgb] = vips_image_new_from_memory(p.data(), p.size(), kWidth, kHeight, bands, VIPS_FORMAT_UCHAR);
            files[rgb] = folder + (rgb ? "/picture.ppm" : "/picture.pgm");
            std::ofstream out(files[rgb], std::ios::binary);
            out << (rgb ? "P6" : "P5") << "\n" << kWidth << " " << kHeight << "\n255\n";
            out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
        }
    }
    ~PeerSources()
    {
        for (VipsImage* image : vips)
            if (image)
                g_object_unref(image);
        for (const std::string& file : files)
            std::remove(file.c_str());
        if (!folder.empty())
            std::remove(folder.c_str());
    }
};

PeerSources& peers()
{
    static PeerSources sources;
    return sources;
}

void Vips(benchmark::State& state)
{
    VipsImage* in = peers().vips[state.range(0)];
    if (!in) {
        state.SkipWithError("libvips could not wrap the pixels");
        return;
    }
    for (auto _ : state) {
        VipsImage* out = nullptr;
        double average = 0;
        const bool ok = vips_rotate(in, &out, kDegrees[state.range(1)], nullptr) == 0 &&
                        vips_avg(out, &average, nullptr) == 0 &&
                        rotatedSize(Size(vips_image_get_width(out), vips_image_get_height(out)), int(state.range(1)));
        if (out)
            g_object_unref(out);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        benchmark::DoNotOptimize(average);
    }
    setRate(state);
}

// Argument angle index -1: decoding only.
void ImageMagick(benchmark::State& state)
{
    const std::string& file = peers().files[state.range(0)];
    const int angle = int(state.range(1));
    const std::string size = peers().folder + "/size.txt";
    const std::string command = "convert " + file +
                                (angle < 0 ? std::string() : " -rotate " + std::to_string(int(kDegrees[angle]))) +
                                magickSizeTo(size) + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        std::ifstream printed(size);
        int width = 0, height = 0;
        printed >> width >> height;
        printed.close();
        std::remove(size.c_str());
        if (angle < 0 ? width != kWidth || height != kHeight : !rotatedSize(Size(width, height), angle)) {
            state.SkipWithError("not the rotated picture's size");
            return;
        }
    }
    setRate(state);
}

// libvips computes in a worker thread of its own even on one thread: the processor time
// of the whole process counts both sides alike, whatever else the machine runs.
BENCHMARK(OursShears)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();
BENCHMARK(OursNearest)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();
BENCHMARK(Vips)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();
BENCHMARK(ImageMagick)->ArgsProduct({{0, 1}, {-1, 0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time; libvips on one thread; ImageMagick's time less its "
                    "decoding\n");
        std::printf("%-5s %5s %9s %9s %9s %9s %10s %10s %10s %10s\n", "image", "angle", "shears", "nearest", "vips",
                    "magick", "sh/vips", "sh/magick", "nn/magick", "cpu sh/vips");
        for (int rgb = 0; rgb < 2; ++rgb) {
            const std::string colour = std::to_string(rgb);
            const double decode = timeOf("ImageMagick/" + colour + "/-1/iterations:2");
            for (int a = 0; a < 2; ++a) {
                const std::string args = colour + "/" + std::to_string(a) + "/iterations:2";
                const double shears = timeOf("OursShears/" + args + "/process_time");
                const double nearest = timeOf("OursNearest/" + args + "/process_time");
                const double vips = timeOf("Vips/" + args + "/process_time");
                const double magick = timeOf("ImageMagick/" + args) - decode;
                const double shearsCpu = cpuTimeOf("OursShears/" + args + "/process_time");
                const double vipsCpu = cpuTimeOf("Vips/" + args + "/process_time");
                std::printf("%-5s %5d %9.0f %9.0f %9.0f %9.0f %10.2f %10.2f %10.2f %10.2f\n", rgb ? "rgb" : "gray",
                            int(kDegrees[a]), shears, nearest, vips, magick, vips > 0 ? shears / vips : 0.0,
                            magick > 0 ? shears / magick : 0.0, magick > 0 ? nearest / magick : 0.0,
                            vipsCpu > 0 ? shearsCpu / vipsCpu : 0.0);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBesideVips(argc, argv, reporter);
}
