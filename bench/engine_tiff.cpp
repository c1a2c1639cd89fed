// The raster engine's built-in TIFF reader beside a plain libtiff scan-line loop over the
// same file, on single Deflate strips too large for the engine to take whole (their
// colours exceed its 256 MB bound, so it reads them in bands of 128 rows), in every sample
// format it reads: a 16384 x 16384 bilevel image, 8192 x 8448 gray of 8 and 16 bits, an
// 8192 x 8448 palette of 8 bits, 6000 x 4000 RGB and RGBA (unassociated alpha). Ours opens
// the file through a file descriptor and makes every row of its image; libtiff's loop
// reads every row once. Rows of 1 bit, 8-bit levels and indices are checked against a
// checksum of the rows the files were written from; the others, whose rows the engine
// makes into other pixels, against a checksum of the engine's pixels made from those
// rows by the RGBA reader's rules. Four more pictures are made by netpbm (a ramp dithered
// to bits, a ramp of gray, a palette and RGB of an ellipse): their rows are taken from
// libtiff's loop, and those the engine makes of them by the same rules. The files are made
// once in a temporary folder that goes with the process; a table of time ratios (ours /
// libtiff) closes the run.
#include "bench/ratio_reporter.h"
#include "host/qr80/qr80.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Kind { bilevel, gray, palette, rgb, rgba };

struct Picture {
    const char* name;
    int width, height;
    Kind kind;
    int bits;  // a sample: 1 (min-is-white, 1 is ink as in the engine), 8 or 16
    int samples;
    // The netpbm command that writes the file to its standard output; null for ours.
    const char* netpbm = nullptr;
};

const Picture kPictures[] = {{"bilevel-16384", 16384, 16384, Kind::bilevel, 1, 1},
                             {"gray-8192x8448", 8192, 8448, Kind::gray, 8, 1},
                             {"gray16-8192x8448", 8192, 8448, Kind::gray, 16, 1},
                             {"palette-8192x8448", 8192, 8448, Kind::palette, 8, 1},
                             {"rgb-6000x4000", 6000, 4000, Kind::rgb, 8, 3},
                             {"rgba-6000x4000", 6000, 4000, Kind::rgba, 8, 4},
                             {"netpbm-bilevel-8192x8448", 8192, 8448, Kind::bilevel, 1, 1,
                              "pgmramp -diagonal 8192 8448 | pamditherbw -cluster4 | pamtopnm | "
                              "pnmtotiff -flate -miniswhite -rowsperstrip 8448"},
                             {"netpbm-gray-8192x8448", 8192, 8448, Kind::gray, 8, 1,
                              "pgmramp -diagonal 8192 8448 | pnmtotiff -flate -rowsperstrip 8448"},
                             {"netpbm-palette-8192x8448", 8192, 8448, Kind::palette, 8, 1,
                              "pgmramp -ellipse 8192 8448 | pgmtoppm red-blue | pnmtotiff -flate -rowsperstrip 8448"},
                             {"netpbm-rgb-6000x4000", 6000, 4000, Kind::rgb, 8, 3,
                              "pgmramp -ellipse 6000 4000 | pgmtoppm red-blue | "
                              "pnmtotiff -flate -truecolor -rowsperstrip 4000"}};

// Bytes of a stored row, and of a row of the engine's pixels.
size_t storedBytes(const Picture& p) { return (size_t(p.width) * size_t(p.bits * p.samples) + 7) / 8; }
size_t engineBytes(const Picture& p)
{
    return p.kind == Kind::bilevel ? size_t(p.width + 7) / 8
           : p.samples == 1        ? size_t(p.width)
                                   : 4 * size_t(p.width);
}

// Row y of a picture as stored: rings and ramps, compressible but not trivially.
void makeRow(const Picture& p, int y, std::vector<uint8_t>& row)
{
    row.assign(storedBytes(p), 0);
    for (int x = 0; x < p.width; ++x) {
        const int dx = x - p.width / 2, dy = y - p.height / 2;
        const auto ring = uint32_t((int64_t(dx) * dx + int64_t(dy) * dy) >> 10);
        const auto level = uint8_t(ring % 7 < 3 ? (x + 3 * y) / 16 : ring);
        switch (p.kind) {
        case Kind::bilevel:
            if (ring % 7 < 3 || (x ^ y) % 61 == 0)
                row[size_t(x) / 8] = uint8_t(row[size_t(x) / 8] | (0x80 >> (x % 8)));
            break;
        case Kind::gray:
            if (p.bits == 16) {
                const auto v = uint16_t(level << 8 | (x & 0xFF));
                std::memcpy(&row[2 * size_t(x)], &v, 2);
            } else {
                row[size_t(x)] = level;
            }
            break;
        case Kind::palette: row[size_t(x)] = level; break;
        default:
            for (int c = 0; c < p.samples; ++c)
                row[size_t(p.samples) * size_t(x) + size_t(c)] = uint8_t(c == 3 ? (x * 255) / p.width : level + 60 * c);
            break;
        }
    }
}

// The engine's pixels of a stored row, by the RGBA reader's rules: 16-bit levels by their
// top 8 bits, RGB opaque, unassociated alpha premultiplied.
void engineRow(const Picture& p, const std::vector<uint8_t>& stored, std::vector<uint8_t>& row)
{
    if (p.kind == Kind::bilevel || (p.bits == 8 && p.samples == 1)) {
        row = stored;
        return;
    }
    row.assign(engineBytes(p), 0);
    for (int x = 0; x < p.width; ++x) {
        if (p.kind == Kind::gray) {
            uint16_t v;
            std::memcpy(&v, &stored[2 * size_t(x)], 2);
            row[size_t(x)] = uint8_t(v >> 8);
            continue;
        }
        const uint8_t* in = &stored[size_t(p.samples) * size_t(x)];
        const unsigned a = p.samples == 4 ? in[3] : 255;
        for (int c = 0; c < 3; ++c)
            row[4 * size_t(x) + size_t(c)] = uint8_t(p.samples == 4 ? (in[c] * a + 127) / 255 : in[c]);
        row[4 * size_t(x) + 3] = uint8_t(a);
    }
}

// Rows are checked eight bytes a step, so that the check costs little beside reading them
// (ours has a third more bytes of RGB to check than libtiff's loop).
uint64_t mix(uint64_t sum, const uint8_t* row, size_t bytes) { return decodedChecksum(row, bytes, sum); }

class Files {
public:
    Files()
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        char pattern[] = "/tmp/engine-tiff-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        for (const Picture& p : kPictures)
            m_sums.push_back(p.netpbm ? made(p) : write(p));
    }
    ~Files()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string path(const Picture& p) const { return m_folder + "/" + p.name + ".tif"; }
    // The checksums of the rows as stored, and of the engine's pixels.
    uint64_t stored(int index) const { return m_sums[size_t(index)].stored; }
    uint64_t engine(int index) const { return m_sums[size_t(index)].engine; }

private:
    struct Sums {
        uint64_t stored = 0, engine = 0;
    };

    Sums write(const Picture& p)
    {
        Sums sums{0xCBF29CE484222325ull, 0xCBF29CE484222325ull};
        TIFF* tif = TIFFOpen(path(p).c_str(), "w");
        if (!tif)
            return {};
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        const uint16_t photometric = p.kind == Kind::bilevel ? PHOTOMETRIC_MINISWHITE
                                     : p.kind == Kind::gray  ? PHOTOMETRIC_MINISBLACK
                                     : p.kind == Kind::palette ? PHOTOMETRIC_PALETTE
                                                               : PHOTOMETRIC_RGB;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        if (p.kind == Kind::palette) {
            std::vector<uint16_t> r(256), g(256), b(256);
            for (int i = 0; i < 256; ++i) {
                r[size_t(i)] = uint16_t(i * 257);
                g[size_t(i)] = uint16_t((255 - i) * 257);
                b[size_t(i)] = uint16_t((i * 7 % 256) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        if (p.kind == Kind::rgba) {
            const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        std::vector<uint8_t> row, pixels;
        for (int y = 0; y < p.height; ++y) {
            makeRow(p, y, row);
            engineRow(p, row, pixels);
            sums.stored = mix(sums.stored, row.data(), row.size());
            sums.engine = mix(sums.engine, pixels.data(), pixels.size());
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tif);
        return sums;
    }

    // A picture netpbm writes; the sums of the rows libtiff reads of it.
    Sums made(const Picture& p)
    {
        const std::string command = std::string(p.netpbm) + " > '" + path(p) + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
        Sums sums{0xCBF29CE484222325ull, 0xCBF29CE484222325ull};
        TIFF* tif = TIFFOpen(path(p).c_str(), "r");
        if (!tif)
            return {};
        std::vector<uint8_t> row(storedBytes(p)), pixels;
        bool whole = size_t(TIFFScanlineSize(tif)) == row.size();
        for (int y = 0; whole && y < p.height; ++y) {
            whole = TIFFReadScanline(tif, row.data(), uint32_t(y), 0) == 1;
            engineRow(p, row, pixels);
            sums.stored = mix(sums.stored, row.data(), row.size());
            sums.engine = mix(sums.engine, pixels.data(), pixels.size());
        }
        TIFFClose(tif);
        return whole ? sums : Sums{};
    }

    std::string m_folder;
    std::vector<Sums> m_sums;
};

const Files& files()
{
    static const Files made;
    return made;
}

void ours(benchmark::State& state, int index)
{
    const Picture& p = kPictures[index];
    const std::string path = files().path(p);
    for (auto _ : state) {
        std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
        std::unique_ptr<QrImg> image(desc && desc->isValid() ? desc->image() : nullptr);
        uint64_t sum = 0xCBF29CE484222325ull;
        const size_t bytes = engineBytes(p);
        for (int y = 0; image && y < p.height; ++y) {
            const uint8_t* row = image->row(y);
            if (!row)
                break;
            sum = mix(sum, row, bytes);
        }
        if (sum != files().engine(index)) {
            state.SkipWithError("the engine's rows differ from those written");
            return;
        }
    }
}

void libtiff(benchmark::State& state, int index)
{
    const Picture& p = kPictures[index];
    const std::string path = files().path(p);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        uint64_t sum = 0xCBF29CE484222325ull;
        if (tif) {
            std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
            for (int y = 0; y < p.height && TIFFReadScanline(tif, row.data(), uint32_t(y), 0) == 1; ++y)
                sum = mix(sum, row.data(), row.size());
            TIFFClose(tif);
        }
        if (sum != files().stored(index)) {
            state.SkipWithError("libtiff's rows differ from those written");
            return;
        }
    }
}

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %14s\n", "picture", "ours/libtiff");
        for (const Picture& p : kPictures) {
            const double us = timeOf(std::string("ours/") + p.name);
            const double them = timeOf(std::string("libtiff/") + p.name);
            if (us > 0 && them > 0)
                std::printf("%-26s %14.2f\n", p.name, us / them);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < int(std::size(kPictures)); ++i) {
        benchmark::RegisterBenchmark((std::string("ours/") + kPictures[i].name).c_str(), ours, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("libtiff/") + kPictures[i].name).c_str(), libtiff, i)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
