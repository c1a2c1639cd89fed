// Neighbourhood filters on 8000 x 8000 images beside libvips (in this process, one
// thread, its operation cache off) and Pillow (its own process, timed inside its script on
// the same pixels): the 3 x 3 smoothing kernel (1 2 1 / 2 4 2 / 1 2 1, divisor 16) and
// the 3 x 3 median on 8-bit gray, erosion and dilation with the full 3 x 3 element on a
// bitonal image. libvips's results are summed by vips_avg, so that every pixel is made
// and none is written anywhere; ours are pulled row by row into one buffer. libvips and
// Pillow hold the bitonal image as bytes of 0 and 255 (Pillow's ImageMorph
// "erosion8"/"dilation8"), we hold it as packed bits. Mpx/s counts the image's pixels; a
// table of time ratios (ours / theirs) closes the run.
#include "bench/ratio_reporter.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/internal/convolve_matrix.h"
#include "imaging/filters/internal/matrix_filter.h"
#include "imaging/filters/internal/morphology.h"
#include "tests/support/whole_row_provider.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kEdge = 8000;
constexpr double kMegapixels = double(kEdge) * kEdge / 1e6;

// Smooth ramps with noisy patches and sharp edges, so that neither the median nor the
// bitonal skip sees one easy case everywhere.
uint8_t levelAt(int x, int y)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 97 + y / 89) % 3 == 0 ? uint8_t(h) : uint8_t((x + 2 * y) / 40);
}

bool inkAt(int x, int y)
{
    return levelAt(x, y) < 96;
}

const int kBitRowBytes = DataModelAttributes::bytesPerRow(kEdge, DataModelAttributes::kOneBit);

// The image once: 8-bit levels, the bitonal image as 0/255 bytes and as packed bits.
struct Pictures {
    std::vector<uint8_t> gray;
    std::vector<uint8_t> ink;
    std::vector<uint8_t> bits;

    Pictures() : gray(size_t(kEdge) * kEdge), ink(size_t(kEdge) * kEdge), bits(size_t(kBitRowBytes) * kEdge)
    {
        for (int y = 0; y < kEdge; ++y)
            for (int x = 0; x < kEdge; ++x) {
                gray[size_t(y) * kEdge + size_t(x)] = levelAt(x, y);
                ink[size_t(y) * kEdge + size_t(x)] = inkAt(x, y) ? 255 : 0;
                if (inkAt(x, y))
                    bits[size_t(y) * kBitRowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
    }
};

Pictures& pictures()
{
    static Pictures p;
    return p;
}

// Rows of the pictures in the library's layout: gray levels, or bits packed most
// significant first.
class PictureRows : public PixaTest::WholeRowProvider {
public:
    explicit PictureRows(bool bitonal)
        : m_bitonal(bitonal),
          m_model(bitonal ? static_cast<DataModel*>(new BitonalModel) : new RgbGrayModel),
          m_bytesPerRow(DataModelAttributes::bytesPerRow(kEdge, m_model->basicPixelType()))
    {
    }

    void getNextRow(DataBuffer& out) override
    {
        const uint8_t* row = m_bitonal ? pictures().bits.data() + size_t(m_next) * kBitRowBytes
                                       : pictures().gray.data() + size_t(m_next) * kEdge;
        std::memcpy(out.data(), row, size_t(m_bitonal ? m_bytesPerRow : kEdge));
        ++m_next;
    }
    int rowsRemaining() override { return kEdge - m_next; }
    Size size() override { return Size(kEdge, kEdge); }
    const DataModel* dataModel() override { return m_model.get(); }
    int bytesPerRow() override { return m_bytesPerRow; }

private:
    bool m_bitonal;
    std::unique_ptr<DataModel> m_model;
    int m_bytesPerRow;
    int m_next = 0;
};

enum Job { kSmooth, kMedian, kErode, kDilate };
const char* const kJobNames[] = {"smooth3x3", "median3x3", "erode", "dilate"};

RowProviderInterface* ourFilter(Job job)
{
    switch (job) {
    case kSmooth: {
        const InternalFilters::ConvolveMatrix smooth(3);
        return new InternalFilters::MatrixFilter(new PictureRows(false), &smooth);
    }
    case kMedian: {
        InternalFilters::ConvolveMatrix median(InternalFilters::ConvolveMatrix::kMedian);
        median.setSize(3, 3);
        return new InternalFilters::MatrixFilter(new PictureRows(false), &median);
    }
    case kErode: return new InternalFilters::Erode(new PictureRows(true), 0xFF);
    case kDilate: return new InternalFilters::Dilate(new PictureRows(true), 0xFF);
    }
    return nullptr;
}

void Ours(benchmark::State& state)
{
    const Job job = Job(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<RowProviderInterface> filter(ourFilter(job));
        DataBuffer row(filter->bytesPerRow());
        int rows = 0;
        for (; filter->rowsRemaining() > 0; ++rows)
            filter->getNextRow(row);
        benchmark::DoNotOptimize(row.data());
        if (rows != kEdge || filter->size().width != kEdge) {
            state.SkipWithError("not the picture's size");
            return;
        }
    }
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Vips(benchmark::State& state)
{
    const Job job = Job(state.range(0));
    std::vector<uint8_t>& pixels = job == kErode || job == kDilate ? pictures().ink : pictures().gray;
    VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), kEdge, kEdge, 1, VIPS_FORMAT_UCHAR);
    VipsImage* mask = job == kSmooth ? vips_image_new_matrixv(3, 3, 1.0, 2.0, 1.0, 2.0, 4.0, 2.0, 1.0, 2.0, 1.0)
                                     : vips_image_new_matrixv(3, 3, 255.0, 255.0, 255.0, 255.0, 255.0, 255.0, 255.0,
                                                              255.0, 255.0);
    if (job == kSmooth)
        vips_image_set_double(mask, "scale", 16.0);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        double average = 0;
        int failed = 0;
        switch (job) {
        case kSmooth: failed = vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr); break;
        case kMedian: failed = vips_rank(in, &out, 3, 3, 4, nullptr); break;
        case kErode: failed = vips_morph(in, &out, mask, VIPS_OPERATION_MORPHOLOGY_ERODE, nullptr); break;
        case kDilate: failed = vips_morph(in, &out, mask, VIPS_OPERATION_MORPHOLOGY_DILATE, nullptr); break;
        }
        failed = failed || vips_avg(out, &average, nullptr) || vips_image_get_width(out) != kEdge ||
                 vips_image_get_height(out) != kEdge;
        if (out)
            g_object_unref(out);
        if (failed) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        benchmark::DoNotOptimize(average);
    }
    g_object_unref(mask);
    g_object_unref(in);
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The raw pictures Pillow reads, in a folder of their own that goes at the end of the run.
class PillowInputs {
public:
    PillowInputs()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
    }
    ~PillowInputs()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    // The file of the picture, written on first use; empty when it cannot be.
    std::string file(bool bitonal)
    {
        if (m_folder.empty())
            return {};
        const std::string path = m_folder + (bitonal ? "/ink.raw" : "/gray.raw");
        if (!std::filesystem::exists(path)) {
            const std::vector<uint8_t>& pixels = bitonal ? pictures().ink : pictures().gray;
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f)
                return {};
            const bool written = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
            if (std::fclose(f) != 0 || !written)
                return {};
        }
        return path;
    }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

PillowInputs& pillowInputs()
{
    static PillowInputs inputs;
    return inputs;
}

// Seconds of Pillow's filter on the picture, timed inside its script; 0 when it did not run.
double pillowSeconds(Job job)
{
    const std::string input = pillowInputs().file(job == kErode || job == kDilate);
    if (input.empty())
        return 0;
    static const char* const operations[] = {
        "f=lambda: im.filter(ImageFilter.Kernel((3,3),[1,2,1,2,4,2,1,2,1],scale=16))",
        "f=lambda: im.filter(ImageFilter.MedianFilter(3))",
        "op=ImageMorph.MorphOp(op_name='erosion8')\nf=lambda: op.apply(im)",
        "op=ImageMorph.MorphOp(op_name='dilation8')\nf=lambda: op.apply(im)",
    };
    const std::string script = pillowInputs().folder() + "/filter.py";
    const std::string output = pillowInputs().folder() + "/seconds.txt";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f,
                     "import time\nfrom PIL import Image, ImageFilter, ImageMorph\n"
                     "im=Image.frombytes('L',(%d,%d),open('%s','rb').read())\n%s\n"
                     "t=time.perf_counter()\nr=f()\nprint(time.perf_counter()-t)\n"
                     "r=r[1] if isinstance(r,tuple) else r\nprint(r.size[0],r.size[1])\n",
                     kEdge, kEdge, input.c_str(), operations[job]);
        std::fclose(f);
    } else {
        return 0;
    }
    const std::string command = "/usr/bin/python3 " + script + " > " + output;
    if (std::system(command.c_str()) != 0)
        return 0;
    double seconds = 0;
    int width = 0, height = 0;
    if (FILE* f = std::fopen(output.c_str(), "r")) {
        if (std::fscanf(f, "%lf %d %d", &seconds, &width, &height) != 3 || width != kEdge || height != kEdge)
            seconds = 0;
        std::fclose(f);
    }
    return seconds;
}

void Pillow(benchmark::State& state)
{
    const Job job = Job(state.range(0));
    for (auto _ : state) {
        const double seconds = pillowSeconds(job);
        if (seconds <= 0) {
            state.SkipWithError("Pillow did not run");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["Mpx/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Vips)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pillow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Appended piece by piece: GCC 12 at -O3 takes a chain of + on strings for an overlapping
// copy (a false -Wrestrict).
std::string runName(const char* peer, int job, const char* suffix)
{
    std::string name(peer);
    name.append("/").append(std::to_string(job)).append(suffix);
    return name;
}

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nlibvips on one thread in this process, Pillow in its own; ratio = our time / theirs\n");
        std::printf("%-10s %9s %9s %9s %10s %12s\n", "job", "ours ms", "vips ms", "pillow ms", "vs vips", "vs pillow");
        for (int j = 0; j < 4; ++j) {
            const double ours = timeOf(runName("Ours", j, "/iterations:3"));
            const double vips = timeOf(runName("Vips", j, "/iterations:3"));
            const double pillow = timeOf(runName("Pillow", j, "/iterations:1/manual_time"));
            std::printf("%-10s %9.1f %9.1f %9.1f %10.2f %12.2f\n", kJobNames[j], ours, vips, pillow,
                        vips > 0 ? ours / vips : 0.0, pillow > 0 ? ours / pillow : 0.0);
        }
    }
};

void prepare()
{
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    pictures();
}

}  // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    RatioReporter reporter;
    const int result = runBenchmarks(argc, argv, reporter, prepare);
    vips_shutdown();
    return result;
}
