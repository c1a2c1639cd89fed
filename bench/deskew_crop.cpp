// Deskew and rotated-rectangle crop of scans through the host extension module, file to
// file, beside ImageMagick and libvips:
// - deskew by 1.3 degrees (clockwise on the page) of a 10000 x 10000 RGB scan and of a
//   20000 x 14000 bitonal drawing scan, the whole turned extent kept;
// - the crop of an 8000 x 6000 rectangle tilted 1.3 degrees the other way about the centre
//   of the RGB scan, straightened.
// The scans are made by this run as TIFFs: the RGB one uncompressed, with paper, pictures
// and text-like strokes; the bitonal one Group 4, with ruled lines and text-like strokes.
// VEXI_BENCH_PICTURE names a picture to scan instead, repeated (see picture_file.h): the
// bitonal scan holds its dark half as ink.
// Every job is a process of its own, timed from start to exit, with its own peak resident
// size ("peak MB", /usr/bin/time's wait4() figure) and its processor time ("cpu ms"):
// - "Ours": this program again as a job: the host stand-in with the host extension module
//   loaded, the file attached as a definition and entity, VexiDeskew or VexiRasterCrop,
//   and the definition's image written by the TIFF codec, uncompressed;
// - "ImageMagick": `convert -filter Mitchell +distort SRT 1.3` (the crop through a
//   viewport of the same distortion, which computes only the rectangle), uncompressed;
//   the bitonal result thresholded back to one bit;
// - "Vips": `vips rotate 1.3` (counter-clockwise with y up: clockwise on the page) with the
//   bicubic interpolator, the crop as `vips affine` of the same turn with the rectangle as output
//   area; the bitonal result saved at one bit.
// All three run on the processors this program has; ImageMagick and libvips are held to
// two threads each (MAGICK_THREAD_LIMIT, VIPS_CONCURRENCY), ours uses one.
// Each output is checked before it counts: a TIFF of the expected size, and its
// downscaled picture within a PSNR of ImageMagick's (which stands as the reference once
// its size is right). A table of ours over each peer closes the run.
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/edit/deskew.h"
#include "hostext/raster/edit/raster_crop.h"
#include "hostext/raster/objects/image_create.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"

#include "bench/bench_support.h"
#include "bench/enabler_host.h"
#include "bench/picture_file.h"
#include "bench/ratio_reporter.h"
#include "bench/scan_content.h"
#include "bench/tiff_size.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRgbSide = 10000;
constexpr int kScanWidth = 20000, kScanHeight = 14000;
constexpr int kCropWidth = 8000, kCropHeight = 6000;
constexpr double kDegrees = 1.3;
const double kAngle = kDegrees * std::numbers::pi / 180;
// A downscaled picture of an output is this many times smaller on each side.
constexpr int kThumbFactor = 10;

enum Case { kDeskewRgb, kDeskewBitonal, kCropRgb, kCases };
const char* const kCaseNames[kCases] = {"deskew_rgb", "deskew_bitonal", "crop_rgb"};
// Least PSNR (dB) of an output's downscaled picture against ImageMagick's. The RGB scan
// turned the other way scored 11.5 dB.
const double kLeastPsnr[kCases] = {30, 24, 30};

struct Extent {
    int width, height;
};

Extent sourceExtent(int job) { return job == kDeskewBitonal ? Extent{kScanWidth, kScanHeight} : Extent{kRgbSide, kRgbSide}; }

// What the job makes: the turned extent, or the rectangle.
Extent jobExtent(int job)
{
    if (job == kCropRgb)
        return {kCropWidth, kCropHeight};
    const Extent e = sourceExtent(job);
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    return {int(e.width * c + e.height * s), int(e.width * s + e.height * c)};
}

// ---- the scans --------------------------------------------------------------------------

// An office scan in colour: warm paper shading across the page, a picture in every other
// cell of a 2500-pixel grid, and lines of dark text-like strokes elsewhere.
void rgbAt(int x, int y, uint8_t* out)
{
    if (const PictureFile* picture = PictureFile::given()) {
        for (int c = 0; c < 3; ++c)
            out[c] = picture->sample(x, y, c);
        return;
    }
    const double shade = 8 * std::sin(x / 1300.0) + 6 * std::cos(y / 1700.0);
    int r = int(236 + shade), g = int(230 + shade), b = int(216 + shade);
    if ((x / 2500 + y / 2500) % 2 == 0 && x % 2500 > 150 && y % 2500 > 150) {
        r = int(128 + 100 * std::sin(x / 97.0 + y / 131.0));
        g = int(128 + 90 * std::sin(x / 53.0 - y / 71.0));
        b = int(128 + 80 * std::cos((x + y) / 211.0));
    } else if (drawingInkAt(x, y, 0)) {
        r = 30, g = 32, b = 45;
    }
    out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
}

// A scan in strips of rowsPerStrip rows, row y made by fillRow(y, row).
template <typename FillRow>
bool writeScan(const std::string& file, int width, int height, int samples, int bits, int photometric,
               int compression, int rowsPerStrip, FillRow fillRow)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<uint8_t> row((size_t(width) * samples * bits + 7) / 8);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        fillRow(y, row);
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool writeRgbScan(const std::string& file)
{
    return writeScan(file, kRgbSide, kRgbSide, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 16,
                     [](int y, std::vector<uint8_t>& row) {
                         for (int x = 0; x < kRgbSide; ++x)
                             rgbAt(x, y, &row[size_t(x) * 3]);
                     });
}

// Ink on the bitonal scan: the drawing-like page, or the dark half of a given picture.
bool inkAt(int x, int y)
{
    if (const PictureFile* picture = PictureFile::given())
        return picture->level(x, y, 1) < 0.5;
    return drawingInkAt(x, y, 2);
}

bool writeBitonalScan(const std::string& file)
{
    return writeScan(file, kScanWidth, kScanHeight, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 256,
                     [](int y, std::vector<uint8_t>& row) {
                         std::fill(row.begin(), row.end(), 0);
                         for (int x = 0; x < kScanWidth; ++x)
                             if (inkAt(x, y))
                                 row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                     });
}

// The run's folder with ImageMagick's policy and the scans, each made when first needed.
struct Sources {
    BenchFolder folder{"vexi-bench-deskew"};
    std::string scans[2];

    Sources() { writeMagickPolicy(folder.path()); }
    // The scan the job reads; empty when it could not be written.
    const std::string& scanOf(int job)
    {
        const int which = job == kDeskewBitonal ? 1 : 0;
        if (scans[which].empty() && !folder.path().empty()) {
            const std::string file = folder.path() + (which ? "/scan-bitonal.tif" : "/scan-rgb.tif");
            if (which ? writeBitonalScan(file) : writeRgbScan(file))
                scans[which] = file;
        }
        return scans[which];
    }
    std::string path(const std::string& name) const { return folder.path() + "/" + name; }
};

Sources& sources()
{
    static Sources s;
    return s;
}

// ---- the checks -------------------------------------------------------------------------

struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
};

// A binary PGM as ImageMagick writes it; empty when it is not one.
Gray readPgm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Gray g;
    in >> magic >> g.width >> g.height >> maxval;
    in.get();
    if (magic != "P5" || maxval != 255 || g.width <= 0 || g.height <= 0)
        return {};
    g.px.resize(size_t(g.width) * size_t(g.height));
    in.read(reinterpret_cast<char*>(g.px.data()), std::streamsize(g.px.size()));
    return in ? g : Gray{};
}

// The output scaled down to the job's extent over kThumbFactor, in gray levels.
Gray thumbnailOf(int job, const std::string& file)
{
    const Extent e = jobExtent(job);
    const std::string thumb = sources().path("thumb.pgm");
    const std::string command = "MAGICK_CONFIGURE_PATH=" + sources().folder.path() + " MAGICK_THREAD_LIMIT=2 " +
                                "/usr/bin/convert " + file + " -scale " + std::to_string(e.width / kThumbFactor) +
                                "x" + std::to_string(e.height / kThumbFactor) + "! -colorspace Gray -depth 8 " +
                                thumb + " 2>/dev/null";
    Gray g = std::system(command.c_str()) == 0 ? readPgm(thumb) : Gray{};
    std::filesystem::remove(thumb);
    return g;
}

double psnr(const Gray& a, const Gray& b)
{
    if (a.px.empty() || a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        const double d = double(a.px[i]) - double(b.px[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.px.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ---- the jobs ---------------------------------------------------------------------------

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string magickCommand(int job, const std::string& in, const std::string& out)
{
    const std::string env = "MAGICK_CONFIGURE_PATH=" + sources().folder.path() + " MAGICK_THREAD_LIMIT=2 ";
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.3f", kDegrees);
    if (job == kDeskewBitonal)
        return env + "/usr/bin/convert " + in + " -virtual-pixel background -background white -filter Mitchell " +
               "+distort SRT " + degrees + " -threshold 50% -type Bilevel -compress None " + out;
    if (job == kDeskewRgb)
        return env + "/usr/bin/convert " + in + " -virtual-pixel background -background black -filter Mitchell " +
               "+distort SRT " + degrees + " -compress None " + out;
    // The rectangle about the centre, in the unexpanded output of the turn about the centre.
    const std::string viewport = std::to_string(kCropWidth) + "x" + std::to_string(kCropHeight) + "+" +
                                 std::to_string((kRgbSide - kCropWidth) / 2) + "+" +
                                 std::to_string((kRgbSide - kCropHeight) / 2);
    return env + "/usr/bin/convert " + in + " -virtual-pixel background -background black -filter Mitchell " +
           "-define distort:viewport=" + viewport + " -distort SRT " + degrees + " +repage -compress None " + out;
}

std::string vipsCommand(int job, const std::string& in, const std::string& out)
{
    const std::string env = "VIPS_CONCURRENCY=2 ";
    char matrix[160];
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    if (job == kDeskewBitonal)
        return env + "vips rotate " + in + " '" + out + "[bitdepth=1]' --interpolate bicubic --background 255 " +
               std::to_string(kDegrees);
    if (job == kDeskewRgb)
        return env + "vips rotate " + in + " " + out + " --interpolate bicubic " + std::to_string(kDegrees);
    // Clockwise on the page (y down); the output area is the rectangle about where the
    // centre goes.
    std::snprintf(matrix, sizeof matrix, "%.12f %.12f %.12f %.12f", c, -s, s, c);
    const double half = kRgbSide / 2.0;
    const int x = int(std::lround(half * c - half * s - kCropWidth / 2.0));
    const int y = int(std::lround(half * s + half * c - kCropHeight / 2.0));
    return env + "vips affine " + in + " " + out + " '" + matrix + "' --interpolate bicubic --oarea '" +
           std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(kCropWidth) + " " +
           std::to_string(kCropHeight) + "'";
}

// ImageMagick's downscaled output, the reference of every check of the job; made by an
// untimed run when its benchmark did not run first.
Gray g_reference[kCases];

const Gray& referenceOf(int job)
{
    if (g_reference[job].px.empty()) {
        const std::string out = sources().path("reference.tif");
        if (std::system((magickCommand(job, sources().scanOf(job), out) + " 2>/dev/null").c_str()) == 0 &&
            tiffOfSize(out, jobExtent(job).width, jobExtent(job).height, 3))
            g_reference[job] = thumbnailOf(job, out);
        std::filesystem::remove(out);
    }
    return g_reference[job];
}

// Runs the command as a child, timed from its start to its end; then checks its output:
// a TIFF of the job's extent whose downscaled picture is the reference's, to the job's
// PSNR ("psnr"); none for ImageMagick's, which becomes the reference.
void timeChild(benchmark::State& state, const std::string& command, const std::string& out, bool reference)
{
    const int job = int(state.range(0));
    if (sources().scanOf(job).empty()) {
        state.SkipWithError("the scan could not be written");
        return;
    }
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        const double cpuStart = childrenSeconds();
        const auto start = std::chrono::steady_clock::now();
        peak = childPeakMb(command + " 2>/dev/null");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += childrenSeconds() - cpuStart;
        if (peak < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["peak MB"] = peak;
    state.counters["cpu ms"] = cpu * 1e3 / double(state.iterations());
    // ImageMagick's turned extent is up to two pixels wider than the exact one.
    if (!tiffOfSize(out, jobExtent(job).width, jobExtent(job).height, 3)) {
        std::filesystem::remove(out);
        state.SkipWithError(("not the size of the job: " + command).c_str());
        return;
    }
    const Gray thumb = thumbnailOf(job, out);
    std::filesystem::remove(out);
    if (reference) {
        g_reference[job] = thumb;
        return;
    }
    const double db = psnr(thumb, referenceOf(job));
    state.counters["psnr"] = db;
    if (db < kLeastPsnr[job])
        state.SkipWithError(("not ImageMagick's picture: " + std::to_string(db) + " dB").c_str());
}

// Argument: the job.
void ImageMagick(benchmark::State& state)
{
    const int job = int(state.range(0));
    const std::string out = sources().path("magick.tif");
    timeChild(state, magickCommand(job, sources().scanOf(job), out), out, true);
}

void Ours(benchmark::State& state)
{
    const int job = int(state.range(0));
    const std::string out = sources().path("ours.tif");
    timeChild(state,
              selfPath() + " --job " + kCaseNames[job] + " " + sources().scanOf(job) + " " + out + " " +
                  sources().folder.path() + " >/dev/null",
              out, false);
}

void Vips(benchmark::State& state)
{
    const int job = int(state.range(0));
    const std::string out = sources().path("vips.tif");
    timeChild(state, vipsCommand(job, sources().scanOf(job), out), out, false);
}

// ---- our job, in a process of its own ---------------------------------------------------

DrGePoint3d modelPoint(const DrGeMatrix3d& pixelToModel, double x, double y)
{
    DrGePoint3d p(x, y, 0);
    return p.transformBy(pixelToModel);
}

// Attaches the scan, deskews or crops it, and writes the result as an uncompressed TIFF.
int runJob(const std::string& job, const std::string& in, const std::string& out, const std::string& folder)
{
    hosttest::servicesAnswers().tempFolder = folder + "/";
    EnablerHost host(folder, "VexiIb", VEXI_IB_MODULE);
    if (!host.loaded())
        return 10;
    DrDbObjectId entity;
    VexiImageCreate builder(host.database());
    if (builder.getDataFrom(VexiRmCString(in.c_str())) != eOk || builder.create(entity, true) != eOk)
        return 11;
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(entity, DrDb::kForRead, false);
    if (!image)
        return 12;
    DrGeMatrix3d pixelToModel;
    image->getPixelToModelTransform(pixelToModel);
    const DrGeVector2d size = image->imageSize();
    const DrDbObjectId definition = image->imageDefId();
    image->close();

    const DrGePoint3d centre = modelPoint(pixelToModel, (size.x - 1) / 2, (size.y - 1) / 2);
    VexErrorCode edited = eOk;
    if (job == kCaseNames[kCropRgb]) {
        // Tilted counter-clockwise on the page (y down): the crop turns it clockwise.
        const double c = std::cos(kAngle), s = std::sin(kAngle);
        DrArray<DrGePoint3d> corners;
        for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            const double x = dx * kCropWidth / 2.0, y = dy * kCropHeight / 2.0;
            corners.append(modelPoint(pixelToModel, (size.x - 1) / 2 + x * c + y * s, (size.y - 1) / 2 - x * s + y * c));
        }
        edited = VexiRasterCrop(entity, 1.0).orthoAlignedRectangle(corners);
    } else {
        // Clockwise on the page: the second angle is below the first.
        edited = VexiDeskew(entity, centre, kAngle, 0).doEdit();
    }
    if (edited != eOk)
        return 13;

    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
    Pixa::Image* result = imp ? imp->imageA() : nullptr;
    Pixa::ImageRep* rep = result ? Pixa::Image::rep(*result) : nullptr;
    int status = 14;
    if (rep) {
        // The codec that reads the scan writes the result.
        Pixa::FileReadDescriptor source(
            Pixa::FileSpecifier(Pixa::AsciiStringBuffer(in.c_str()), Pixa::FileSpecifier::kPath));
        Pixa::FileWriteDescriptor writer(source.formatCodec());
        status = 15;
        if (writer.setFileSpecifier(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(out.c_str()), Pixa::FileSpecifier::kPath))) {
            writer.createFrame(*rep->dataModel(), rep->size());
            status = writer.readyToWrite() && writer.write(rep->read(rep->size(), Pixa::Offset(0, 0))) == 1 ? 0 : 16;
        }
    }
    if (imp)
        imp->close();
    return status;
}

// ImageMagick first in each job: its output is the reference of the others'.
void registerJobs()
{
    for (int job = 0; job < kCases; ++job)
        for (auto [name, run] : {std::pair{"ImageMagick", &ImageMagick}, {"Ours", &Ours}, {"Vips", &Vips}})
            benchmark::RegisterBenchmark((std::string(name) + "/" + kCaseNames[job]).c_str(), run)
                ->Arg(job)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseManualTime();
}

class RatioReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our figure / peer figure (time from start to exit, peak resident MB, processor "
                    "time)\n");
        std::printf("%-16s %9s %9s %9s %9s %9s %9s %9s %9s %10s %9s %10s %9s\n", "job", "ours ms", "magick", "vips",
                    "t/magick", "t/vips", "ours MB", "magick", "vips", "mem/magick", "mem/vips", "cpu/magick",
                    "cpu/vips");
        for (int job = 0; job < kCases; ++job) {
            const auto name = [&](const char* who) {
                return std::string(who) + "/" + kCaseNames[job] + "/" + std::to_string(job) +
                       "/iterations:1/manual_time";
            };
            const double ours = timeOf(name("Ours")), magick = timeOf(name("ImageMagick")), vips = timeOf(name("Vips"));
            const double oursMb = peakOf(name("Ours")), magickMb = peakOf(name("ImageMagick")),
                         vipsMb = peakOf(name("Vips"));
            if (ours <= 0)
                continue;
            const double oursCpu = childCpuOf(name("Ours")), magickCpu = childCpuOf(name("ImageMagick")),
                         vipsCpu = childCpuOf(name("Vips"));
            std::printf("%-16s %9.0f %9.0f %9.0f %9.2f %9.2f %9.0f %9.0f %9.0f %10.2f %9.2f %10.2f %9.2f\n",
                        kCaseNames[job], ours, magick, vips, magick > 0 ? ours / magick : 0.0,
                        vips > 0 ? ours / vips : 0.0, oursMb, magickMb, vipsMb, magickMb > 0 ? oursMb / magickMb : 0.0,
                        vipsMb > 0 ? oursMb / vipsMb : 0.0, magickCpu > 0 ? oursCpu / magickCpu : 0.0,
                        vipsCpu > 0 ? oursCpu / vipsCpu : 0.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--job")
        return runJob(argv[2], argv[3], argv[4], argv[5]);
    registerJobs();
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
