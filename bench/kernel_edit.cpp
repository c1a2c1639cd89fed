// The kernel's image edits beside public peers, on scan-sized images:
// - rotation by 30 degrees of an 8000 x 8000 RGB image and a 20000 x 14000 bitonal scan:
//   ours (VexiImageMerge::rotate, every row of the result pulled) beside ImageMagick's
//   `convert FILE -rotate 30 null:` less `convert FILE null:` (decoding) and libvips's
//   `vips rotate FILE OUT.v 30`, each peer a child process on the same pixels written
//   once as PPM or PBM;
// - despeckle (speckle size 3) of a 13000 x 18000 scan with 1% noise beside OpenCV's
//   connectedComponentsWithStats and the box test, timed inside its Python script.
// Peak memory ("peak MB"): the child's own maximum resident size, and for ours the growth
// of this process's high-water mark over the run (reset before it). ImageMagick reads a
// policy of the run's own, since Debian's caps the width, area and pixel cache far below
// these images. A table of time and memory ratios closes the run.
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "kernel/edit/despeckle.h"
#include "kernel/edit/image_merge.h"

#include "bench/band_rows.h"
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bench/scan_content.h"
#include "tests/support/whole_row_provider.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kRgbSide = 8000;
constexpr int kScanWidth = 20000, kScanHeight = 14000;
constexpr int kNoisyWidth = 13000, kNoisyHeight = 18000;
const double kAngle = 30 * std::numbers::pi / 180;

uint8_t sampleAt(int x, int y, int c)
{
    return (x / 64 + y / 48) % 2 ? uint8_t(scanHash(uint32_t(x * 4 + c), uint32_t(y))) : uint8_t((x + 3 * y + 50 * c) / 8);
}

class ScanRows : public PixaTest::WholeRowProvider {
public:
    ScanRows(int w, int h, uint32_t noise) : m_width(w), m_height(h), m_noise(noise) {}
    void getNextRow(DataBuffer& out) override
    {
        std::memset(out.data(), 0, size_t(bytesPerRow()));
        for (int x = 0; x < m_width; ++x)
            if (drawingInkAt(x, m_next, m_noise))
                out.data()[x / 8] |= uint8_t(0x80 >> (x % 8));
        ++m_next;
    }
    int rowsRemaining() override { return m_height - m_next; }
    Size size() override { return Size(m_width, m_height); }
    const DataModel* dataModel() override { return &m_model; }
    int bytesPerRow() override { return DataModelAttributes::bytesPerRow(m_width, DataModelAttributes::kOneBit); }

private:
    BitonalModel m_model;
    int m_width, m_height, m_next = 0;
    uint32_t m_noise;
};

// This process's resident high-water mark in MB; reset starts it again from now.
double residentPeakMb(bool reset)
{
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The size of the image turned by kAngle, to the few pixels a rotation's bounds may round
// or pad (ImageMagick's are up to three pixels wider).
bool turnedSize(Size turned, Size image)
{
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    return std::abs(turned.width - (image.width * c + image.height * s)) <= 3 &&
           std::abs(turned.height - (image.width * s + image.height * c)) <= 3;
}

// Pulls every row; true when they were the turned image's. Their checksum goes in sum.
bool pull(RowProviderInterface& rows, Size image, uint32_t& sum)
{
    DataBuffer row(rows.bytesPerRow());
    int count = 0;
    sum = 0;
    for (; rows.rowsRemaining() > 0; ++count) {
        rows.getNextRow(row);
        sum = checksumOf(sum, row.data(), size_t(rows.bytesPerRow()));
    }
    return count == rows.size().height && turnedSize(rows.size(), image);
}

// The sources, built once: our images, their files for the peers and ImageMagick's policy.
struct Sources {
    BenchSession session;
    std::unique_ptr<Image> images[3];
    std::string files[3];
    std::string folder;

    Sources()
    {
        char pattern[] = "/tmp/vexi-bench-edit-XXXXXX";
        if (::mkdtemp(pattern))
            folder = pattern;
        images[0] = std::make_unique<Image>(new BandRows(kRgbSide, kRgbSide, 97, sampleAt), DataModelAttributes::kTileDefault);
        images[1] = std::make_unique<Image>(new ScanRows(kScanWidth, kScanHeight, 0), DataModelAttributes::kTileDefault);
        images[2] = std::make_unique<Image>(new ScanRows(kNoisyWidth, kNoisyHeight, 100), DataModelAttributes::kTileDefault);
        writeMagickPolicy(folder);
        const char* names[3] = {"/rgb.ppm", "/scan.pbm", "/noisy.pbm"};
        for (int i = 0; i < 3; ++i) {
            files[i] = folder + names[i];
            write(*images[i], files[i], i == 0);
        }
    }
    ~Sources()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void write(Image& image, const std::string& path, bool rgb)
    {
        ImageRep* rep = Image::rep(image);
        const Size s = rep->size();
        std::unique_ptr<RowProviderInterface> rows(rep->read(s, Offset(0, 0)));
        std::ofstream out(path, std::ios::binary);
        out << (rgb ? "P6" : "P4") << "\n" << s.width << " " << s.height << "\n" << (rgb ? "255\n" : "");
        DataBuffer row(rows->bytesPerRow());
        std::vector<char> packed(size_t(s.width) * 3);
        for (int y = 0; y < s.height; ++y) {
            rows->getNextRow(row);
            if (!rgb) {
                out.write(reinterpret_cast<const char*>(row.data()), (s.width + 7) / 8);
                continue;
            }
            for (int x = 0; x < s.width; ++x)
                std::memcpy(&packed[size_t(x) * 3], row.data() + size_t(x) * 4, 3);
            out.write(packed.data(), std::streamsize(packed.size()));
        }
    }
};

Sources& sources()
{
    static Sources s;
    return s;
}

const char* const kSpeckleScript = R"(
import sys, time, cv2, numpy as np
ink = (cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE) == 0).astype(np.uint8)
start = time.perf_counter()
n, labels, stats, _ = cv2.connectedComponentsWithStats(ink, connectivity=4)
small = (stats[:, 2] <= 3) & (stats[:, 3] <= 3)
small[0] = False
speckles = small[labels]
print(time.perf_counter() - start, int(speckles.sum()))
)";

// The checksums of our turned images' rows (RGB, bitonal): a change meant only to make the
// rotation faster keeps every pixel, and a run that does not fails instead of reporting.
constexpr uint32_t kRotatedChecksum[2] = {3983835687u, 3209005700u};

// Argument: 0 RGB, 1 bitonal.
void OursRotate(benchmark::State& state)
{
    Image& image = *sources().images[state.range(0)];
    const ImagePixel fill = state.range(0) == 0 ? ImagePixel(DataModelAttributes::kRgb, 0xFFFFFFFF)
                                                : ImagePixel(DataModelAttributes::kBitonal, 0);
    const double before = residentPeakMb(true);
    uint32_t sum = 0;
    for (auto _ : state) {
        std::unique_ptr<RowProviderInterface> rows(VexiImageMerge::rotate(&image, kAngle, fill));
        if (!rows || !pull(*rows, Image::rep(image)->size(), sum)) {
            state.SkipWithError("rotation failed");
            return;
        }
        if (sum != kRotatedChecksum[state.range(0)]) {
            state.SkipWithError("not the turned image's pixels");
            return;
        }
    }
    state.counters["peak MB"] = residentPeakMb(false) - before;
    state.counters["checksum"] = double(sum);
}

// Arguments: file (0 RGB, 1 bitonal), 1 to rotate, 0 to decode only.
void ImageMagick(benchmark::State& state)
{
    const std::string size = sources().folder + "/size.txt";
    const std::string command = "MAGICK_CONFIGURE_PATH=" + sources().folder +
                                " MAGICK_THREAD_LIMIT=$(nproc) /usr/bin/convert " + sources().files[state.range(0)] +
                                (state.range(1) ? " -rotate 30" : "") + magickSizeTo(size) + " 2>/dev/null";
    const Size image = Image::rep(*sources().images[state.range(0)])->size();
    double peak = 0;
    for (auto _ : state) {
        if ((peak = childPeakMb(command)) < 0) {
            state.SkipWithError("convert failed");
            return;
        }
        std::ifstream printed(size);
        Size made;
        printed >> made.width >> made.height;
        if (state.range(1) ? !turnedSize(made, image) : made.width != image.width || made.height != image.height) {
            state.SkipWithError("convert made another size");
            return;
        }
    }
    state.counters["peak MB"] = peak;
}

void Vips(benchmark::State& state)
{
    const std::string out = sources().folder + "/rotated.v";
    const std::string command = "vips rotate " + sources().files[state.range(0)] + " " + out + " 30 2>/dev/null";
    double peak = 0;
    for (auto _ : state)
        if ((peak = childPeakMb(command)) < 0) {
            state.SkipWithError("vips failed");
            return;
        }
    // A .v file is its header and the pixels: at least one byte a pixel of the turned image.
    const Size image = Image::rep(*sources().images[state.range(0)])->size();
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(out, missing);
    if (missing || bytes < uintmax_t(image.width * std::cos(kAngle) + image.height * std::sin(kAngle)) *
                               uintmax_t(image.width * std::sin(kAngle) + image.height * std::cos(kAngle)))
        state.SkipWithError("vips's file is smaller than the turned image");
    std::filesystem::remove(out);
    state.counters["peak MB"] = peak;
}

void OursDespeckle(benchmark::State& state)
{
    Image& image = *sources().images[2];
    for (auto _ : state) {
        VexiDespeckle despeckle;
        despeckle.setImage(&image);
        despeckle.setSpeckleSize(3);
        std::unique_ptr<Image> result(despeckle.speckleImage());
        if (!result || Image::rep(*result)->size().width != kNoisyWidth || Image::rep(*result)->size().height != kNoisyHeight) {
            state.SkipWithError("no speckle image of the scan's size");
            return;
        }
    }
}

void OpenCvDespeckle(benchmark::State& state)
{
    const std::string script = sources().folder + "/speckles.py";
    std::ofstream(script) << kSpeckleScript;
    const std::string result = sources().folder + "/speckles.txt";
    for (auto _ : state) {
        if (childPeakMb("/usr/bin/python3 " + script + " " + sources().files[2] + " > " + result) < 0) {
            state.SkipWithError("the OpenCV script failed");
            return;
        }
        double seconds = 0;
        long speckles = -1;
        std::ifstream(result) >> seconds >> speckles;
        if (seconds <= 0 || speckles <= 0) {
            state.SkipWithError("the OpenCV script found no speckles");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(OursRotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ImageMagick)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Vips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OursDespeckle)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OpenCvDespeckle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

class RatioReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our figure / peer figure; ImageMagick's time less its decoding\n");
        std::printf("%-8s %10s %10s %10s %10s %10s %10s\n", "image", "t/magick", "t/vips", "mem/magick", "mem/vips",
                    "ours ms", "ours MB");
        for (int i = 0; i < 2; ++i) {
            const std::string a = std::to_string(i);
            const double ours = timeOf("OursRotate/" + a + "/iterations:1");
            const double magick = timeOf("ImageMagick/" + a + "/1/iterations:1") - timeOf("ImageMagick/" + a + "/0/iterations:1");
            const double vips = timeOf("Vips/" + a + "/iterations:1");
            const double oursMb = peakOf("OursRotate/" + a + "/iterations:1");
            const double magickMb = peakOf("ImageMagick/" + a + "/1/iterations:1");
            const double vipsMb = peakOf("Vips/" + a + "/iterations:1");
            std::printf("%-8s %10.2f %10.2f %10.2f %10.2f %10.0f %10.0f\n", i ? "bitonal" : "rgb",
                        magick > 0 ? ours / magick : 0.0, vips > 0 ? ours / vips : 0.0,
                        magickMb > 0 ? oursMb / magickMb : 0.0, vipsMb > 0 ? oursMb / vipsMb : 0.0, ours, oursMb);
        }
        const double opencv = timeOf("OpenCvDespeckle/iterations:1/manual_time");
        std::printf("despeckle: ours / OpenCV = %.2f\n", opencv > 0 ? timeOf("OursDespeckle/iterations:1") / opencv : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
