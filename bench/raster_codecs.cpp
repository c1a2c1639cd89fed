// Reading 8000 x 8000 images row by row through the BMP (24-bit), PCX (8-bit) and Targa
// (24-bit, run-length encoded) codecs, and a 4000 x 4000 GIF (pamtogif's) through the GIF
// codec, beside ImageMagick and Pillow decoding the same file in the same run, and for
// the GIF beside giftopnm (its process start included). ImageMagick runs as
// `convert FILE info:` (its process start included, a few milliseconds); Pillow's time is
// taken inside its interpreter around `Image.open(FILE).load()`. The files are made once
// in a temporary folder that goes with the process. A table of time ratios (ours / peer)
// closes the run; set MAGICK_THREAD_LIMIT to the core count for ImageMagick's best.
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/gif/gif_format_codec.h"
#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/targa/targa_format_codec.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include "bench/codec_rows.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;

// Smooth ramps with noisy squares.
uint8_t sampleAt(int x, int y, int c)
{
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return (x / 64 + y / 48) % 5 == 0 ? uint8_t(h >> 13) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// Row y of the picture: RGBA pixels, or bytes of one channel.
void patternRow(int y, int bytesPerPixel, uint8_t* row)
{
    for (int x = 0; x < kSide; ++x)
        for (int c = 0; c < bytesPerPixel; ++c)
            row[bytesPerPixel * x + c] = c < 3 ? sampleAt(x, y, c) : 255;
}

// RGBA rows (or bytes of one channel), as the library hands them to writers.
class PatternRows : public Pixa::RowIteratorInterface {
public:
    explicit PatternRows(int bytesPerPixel) : m_bytesPerPixel(bytesPerPixel) {}
    int bytesPerRow() override { return kSide * m_bytesPerPixel; }
    void readRow(Pixa::DataBuffer& row) override { patternRow(m_row, m_bytesPerPixel, row.data()); }
    bool nextRow() override { return ++m_row < kSide; }
    int numRows() override { return kSide; }
    int rowLength() override { return kSide; }
    void start() override { m_row = 0; }
    void finish() override {}

private:
    int m_bytesPerPixel;
    int m_row = 0;
};

struct Format {
    const char* name;
    Pixa::ImageFormatCodec* codec;
    const char* file;
};

BmpFormatCodec g_bmp;
PcxFormatCodec g_pcx;
TargaFormatCodec g_targa;
GifFormatCodec g_gif;

const Format kFormats[] = {
    {"bmp-24", &g_bmp, "image.bmp"},
    {"pcx-8", &g_pcx, "image.pcx"},
    {"tga-24-rle", &g_targa, "image.tga"},
    {"gif-4000", &g_gif, "image.gif"},
};
constexpr int kGif = 3;

// The edge of the format's square picture.
int sideOf(int format)
{
    return format == kGif ? 4000 : kSide;
}

class Files {
public:
    Files()
    {
        char pattern[] = "/tmp/raster-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        if (FILE* policy = std::fopen(path("policy.xml").c_str(), "w")) {
            std::fputs("<policymap>\n<policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
                       "<policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n</policymap>\n",
                       policy);
            std::fclose(policy);
        }
        write(g_bmp, "image.bmp", 1, 24, 32);
        write(g_pcx, "image.pcx", 2, 8, 8);
        // Run-length Targa from netpbm: our writer stores Targa uncompressed.
        std::system(("bmptopnm " + path("image.bmp") + " 2>/dev/null | pamtotga -rgb > " + path("image.tga")).c_str());
        std::system(("pcxtoppm " + path("image.pcx") + " 2>/dev/null | pamcut -width 4000 -height 4000 | pamtogif > " +
                     path("image.gif"))
                        .c_str());
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& folder() const { return m_folder; }

private:
    void write(Pixa::ImageFormatCodec& codec, const std::string& name, int model, int bits, int pixelBits)
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
        writer->openFile(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path(name).c_str()), 0));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setSize(kSide, kSide);
        frame->setBitsPerPixel(pixelBits);
        frame->setBitsUsed(bits);
        frame->setDataModelType(model);
        if (model == 2) {
            std::vector<unsigned char> palette(768);
            for (size_t i = 0; i < palette.size(); ++i)
                palette[i] = uint8_t(i * 7);
            frame->setNumPaletteEntries(256);
            frame->setPalette(palette.data());
        }
        PatternRows rows(pixelBits / 8);
        writer->writeFrame(frame.get(), &rows);
    }

    std::string m_folder;
};

Files& files()
{
    static Files made;
    return made;
}

void CodecRead(benchmark::State& state)
{
    const Format& format = kFormats[state.range(0)];
    const std::string path = files().path(format.file);
    for (auto _ : state) {
        std::unique_ptr<Pixa::ReadImageFileInterface> file(
            format.codec->openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0)));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
        if (!rows || rows->numRows() != sideOf(int(state.range(0))) || rows->rowLength() != sideOf(int(state.range(0)))) {
            state.SkipWithError("not the picture's rows");
            return;
        }
        Pixa::DataBuffer row(rows->bytesPerRow());
        rows->start();
        const int count = rows->numRows();
        for (int y = 0; y < count; ++y) {
            rows->readRow(row);
            if (y + 1 < count)
                rows->nextRow();
        }
        rows->finish();
        benchmark::DoNotOptimize(row.data());
    }
    // The GIF's palette is pamtogif's own: its rows are counted only.
    if (state.range(0) == kGif)
        return;
    // netpbm's Targa keeps the bottom row first, and the codec delivers rows as stored.
    const bool bottomUp = format.codec == &g_targa;
    const int pixelBytes = format.codec == &g_pcx ? 1 : 4;
    if (!everyRowIs(*format.codec, path, kSide, size_t(kSide) * size_t(pixelBytes), [&](int y, uint8_t* row) {
            patternRow(bottomUp ? kSide - 1 - y : y, pixelBytes, row);
        }))
        state.SkipWithError("the rows are not the picture's");
}

// Runs a peer's command, which prints its seconds (0: time it from outside) and the
// width and height it decoded, unless it prints nothing (giftopnm: its exit status says
// whether it decoded the file).
void timePeer(benchmark::State& state, const std::string& command, int side)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        double reported = 0;
        int width = 0, height = 0;
        const int printed = pipe ? std::fscanf(pipe, "%lf %d %d", &reported, &width, &height) : 0;
        const int status = pipe ? pclose(pipe) : -1;
        const auto end = std::chrono::steady_clock::now();
        if (status != 0 || (printed > 0 && (printed != 3 || width != side || height != side))) {
            state.SkipWithError(("failed or another size: " + command).c_str());
            return;
        }
        state.SetIterationTime(reported > 0 ? reported : std::chrono::duration<double>(end - start).count());
    }
}

void MagickRead(benchmark::State& state)
{
    timePeer(state, "MAGICK_CONFIGURE_PATH=" + files().folder() + " /usr/bin/convert " +
                        files().path(kFormats[state.range(0)].file) + " -format '0 %w %h' info: 2>/dev/null",
             sideOf(int(state.range(0))));
}

void PillowRead(benchmark::State& state)
{
    timePeer(state, "/usr/bin/python3 -c \"import sys, time; from PIL import Image; t = time.perf_counter(); "
                    "i = Image.open(sys.argv[1]); i.load(); print(time.perf_counter() - t, *i.size)\" " +
                        files().path(kFormats[state.range(0)].file),
             sideOf(int(state.range(0))));
}

void GiftopnmRead(benchmark::State& state)
{
    timePeer(state, "giftopnm " + files().path(kFormats[kGif].file) + " > /dev/null", sideOf(kGif));
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

constexpr int kCount = int(std::size(kFormats));

BENCHMARK(CodecRead)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(MagickRead)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(PillowRead)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(GiftopnmRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nMAGICK_THREAD_LIMIT=%s; ratio = our time / peer time, fastest of five runs (goal: below 1)\n",
                    std::getenv("MAGICK_THREAD_LIMIT") ? std::getenv("MAGICK_THREAD_LIMIT") : "(unset)");
        std::printf("%-10s %10s %12s %10s %12s %10s\n", "read", "ours ms", "ImageMagick", "ratio", "Pillow", "ratio");
        for (int i = 0; i < kCount; ++i) {
            std::string n = "/";
            n += std::to_string(i);
            n += "/iterations:1/repeats:5";
            const double ours = timeOf("CodecRead" + n + "_min");
            const double magick = timeOf("MagickRead" + n + "/manual_time_min");
            const double pillow = timeOf("PillowRead" + n + "/manual_time_min");
            std::printf("%-10s %10.1f %12.1f %10.2f %12.1f %10.2f\n", kFormats[i].name, ours, magick,
                        magick > 0 ? ours / magick : 0.0, pillow, pillow > 0 ? ours / pillow : 0.0);
        }
        const double ours = timeOf("CodecRead/" + std::to_string(kGif) + "/iterations:1/repeats:5_min");
        const double giftopnm = timeOf("GiftopnmRead/iterations:1/repeats:5/manual_time_min");
        std::printf("%-10s %10.1f %12.1f %10.2f   (giftopnm in the place of ImageMagick)\n", kFormats[kGif].name,
                    ours, giftopnm, giftopnm > 0 ? ours / giftopnm : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { files(); });
}
