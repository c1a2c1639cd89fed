// Filled polygons and lines drawn into 8192 x 8192 images of 8-bit gray, RGB and bitonal
// pixels, beside cairo (aliased, even-odd, same geometry, same run) and Pillow's ImageDraw
// (timed inside its own script, started once per workload). Counters: Mpx/s of the pixels
// our rasteriser sets; the table after the run gives our time over cairo's and Pillow's
// (the median of the repetitions when --benchmark_repetitions is given). Our images get a
// memory budget that keeps them resident, as the peers keep theirs (see session()).
// Pillow's Image.new fills its image before its clock starts, so every peer draws into an
// image whose memory is there already: ours has every tile written once in the clear
// colour, cairo's surface is cleared, both untimed. VEXI_BENCH_DRAW_FRESH=1 leaves ours
// and cairo's fresh instead (our tiles then come into being as the drawing reaches them).
// VEXI_BENCH_LINES names a file of thin lines, "x0 y0 x1 y1" a line, drawn as one more
// workload ("lines_file").

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "kernel/draw/image_draw.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEdge = 8192;
using Clock = std::chrono::steady_clock;
using Type = Pixa::DataModelAttributes::PixelType;
using Points = std::vector<std::pair<double, double>>;

// The shapes of one workload, the same for every peer.
struct Workload {
    const char* name;
    std::vector<Points> shapes;  // polygons, or lines as two points
    bool lines;
    int pen;
};

Workload makeWorkload(const char* name, int count, int vertices, double extent, bool lines, int pen)
{
    std::mt19937 random(46);
    std::uniform_real_distribution<double> place(0, kEdge - extent);
    std::uniform_real_distribution<double> within(0, extent);
    Workload w{name, {}, lines, pen};
    for (int i = 0; i < count; ++i) {
        const double x = place(random), y = place(random);
        Points p;
        for (int v = 0; v < vertices; ++v)
            p.push_back({x + within(random), y + within(random)});
        w.shapes.push_back(p);
    }
    return w;
}

// Thin lines from a text file, "x0 y0 x1 y1" a line, so that the lines can be measured on
// sets unlike the benchmark's own; a file that holds none ends the program.
Workload readLines(const char* path)
{
    Workload w{"lines_file", {}, true, 1};
    std::ifstream in(path);
    double x0, y0, x1, y1;
    while (in >> x0 >> y0 >> x1 >> y1)
        w.shapes.push_back({{x0, y0}, {x1, y1}});
    if (w.shapes.empty()) {
        std::fprintf(stderr, "VEXI_BENCH_LINES: %s holds no lines\n", path);
        std::exit(2);
    }
    std::printf("lines: %zu from %s\n", w.shapes.size(), path);
    return w;
}

const std::vector<Workload>& workloads()
{
    static const std::vector<Workload> all = [] {
        std::vector<Workload> made{
            makeWorkload("polygons_20v", 10000, 20, 120, false, 1),
            makeWorkload("polygons_large", 1000, 20, 1500, false, 1),
            makeWorkload("lines_thin", 100000, 2, 600, true, 1),
            makeWorkload("lines_pen5", 20000, 2, 600, true, 5),
        };
        if (const char* lines = std::getenv("VEXI_BENCH_LINES"))
            made.push_back(readLines(lines));
        return made;
    }();
    return all;
}

struct Pixels {
    std::unique_ptr<Pixa::DataModel> model;
    Pixa::ImagePixel ink;
};

Pixels modelOf(Type type)
{
    if (type == Pixa::DataModelAttributes::kRgb)
        return {std::make_unique<Pixa::RgbModel>(), Pixa::ImagePixel(type, 0x00336699)};
    if (type == Pixa::DataModelAttributes::kGray)
        return {std::make_unique<Pixa::RgbGrayModel>(), Pixa::ImagePixel(type, 200)};
    return {std::make_unique<Pixa::BitonalModel>(), Pixa::ImagePixel(type, 1)};
}

void drawOurs(VexGmDraw& draw, const Workload& w)
{
    for (const Points& s : w.shapes) {
        if (w.lines) {
            draw.line(VexGmLine(VexGmPoint(s[0].first, s[0].second), VexGmPoint(s[1].first, s[1].second)));
            continue;
        }
        DrArray<DrGePoint2d> polygon;
        for (const auto& [x, y] : s)
            polygon.append(DrGePoint2d(x, y));
        draw.filledPolygon(polygon);
    }
}

// Pixels our rasteriser sets for the workload, counted once through a writer that counts
// them and marks them in a bitmap: a writer that replaces set() sees every position one by
// one, so the pixels it marks are those the tiled image's fast paths must set.
class CountingWriter : public VexGmSetPixel {
public:
    CountingWriter() : VexGmSetPixel(nullptr), marked(size_t(kEdge) * kEdge / 64) {}
    void set(const Pixa::Offset& p) const override
    {
        ++count;
        marked[(size_t(p.y) * kEdge + size_t(p.x)) / 64] |= uint64_t(1) << (p.x % 64);
    }
    Pixa::Size getHardExtents() const override { return {kEdge, kEdge}; }
    mutable double count = 0;
    mutable std::vector<uint64_t> marked;
};

struct Reference {
    double positions = 0;           // pixels set, overlaps counted each time
    std::vector<uint64_t> marked;   // kEdge bits a row
    int64_t inked = 0;              // pixels marked
};

const Reference& reference(const Workload& w)
{
    static std::map<std::string, Reference> drawn;
    auto found = drawn.find(w.name);
    if (found != drawn.end())
        return found->second;
    CountingWriter writer;
    VexGmThinPen thin(writer);
    VexGmRectangularPen wide(writer, Pixa::Size(w.pen, w.pen));
    VexGmDraw draw(w.pen > 1 ? static_cast<VexGmPen*>(&wide) : &thin);
    drawOurs(draw, w);
    int64_t inked = 0;
    for (uint64_t bits : writer.marked)
        inked += std::popcount(bits);
    return drawn[w.name] = Reference{writer.count, std::move(writer.marked), inked};
}

double pixelsSet(const Workload& w)
{
    return reference(w).positions;
}

// True when a row of our image (1, 8 or 32 bits a pixel, clear 0) holds the ink exactly
// where the reference drawing marked row y.
bool matchesReference(const unsigned char* row, size_t bytes, const std::vector<uint64_t>& marked, int y,
                      const Pixels& px)
{
    const uint64_t* bits = marked.data() + size_t(y) * kEdge / 64;
    for (int x = 0; x < kEdge; ++x) {
        const bool expected = (bits[x / 64] >> (x % 64)) & 1;
        bool inked = false;
        if (bytes * 8 == size_t(kEdge)) {
            inked = (row[x / 8] >> (7 - x % 8)) & 1;
        } else if (bytes == size_t(kEdge)) {
            if (row[x] != (expected ? uint8_t(px.ink.value) : 0))
                return false;
            continue;
        } else {
            uint32_t value = 0;
            std::memcpy(&value, row + size_t(x) * 4, 3);
            if (value != (expected ? uint32_t(px.ink.value) & 0xffffff : 0))
                return false;
            continue;
        }
        if (inked != expected)
            return false;
    }
    return true;
}

// The peers draw into images held whole in memory; ours gets a memory budget that holds
// the largest image (8192 x 8192 RGB, 256 MB) as resident tiles, the like-for-like case.
// VEXI_BENCH_BUDGET_KB overrides it (0: the session's default budget; -1: the default
// budget and no resident tiles, every tile round trip through the paging file).
BenchSession& session()
{
    static BenchSession s;
    static const bool budgetSet = [] {
        const char* setting = std::getenv("VEXI_BENCH_BUDGET_KB");
        const int kilobytes = setting && *setting ? std::atoi(setting) : 320 * 1024;
        if (kilobytes > 0)
            s.session().setMemoryLimit(kilobytes);
        if (kilobytes < 0)
            dynamic_cast<Pixa::WindowsTempPagingSystem&>(*s.session().pagingSystem()).setResidentLimit(0);
        return true;
    }();
    (void)budgetSet;
    return s;
}

bool painted()
{
    static const bool paint = [] {
        const char* fresh = std::getenv("VEXI_BENCH_DRAW_FRESH");
        return !(fresh && *fresh && std::atoi(fresh) != 0);
    }();
    return paint;
}

// Every tile written once, as it comes: in the clear colour.
void paint(Pixa::Image& image)
{
    std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
    int tilesDown = 0, tilesAcross = 0;
    Pixa::Image::rep(image)->tileGrid(tilesDown, tilesAcross);
    context->setOutOfBoundsPixel(Pixa::Image::rep(image)->clearColor());
    for (int row = 0; row < tilesDown; ++row)
        for (int column = 0; column < tilesAcross; ++column) {
            void* data = nullptr;
            context->getTile(row, column, data);
            context->putTile();
        }
}

// Inked pixels in rows of kEdge pixels of 1, 8 or 32 bits (the clear colour is 0; a
// 32-bit pixel's fourth byte is padding).
int64_t inkedPixels(const unsigned char* row, size_t bytes)
{
    int64_t inked = 0;
    if (bytes * 8 == size_t(kEdge)) {
        for (size_t i = 0; i < bytes; ++i)
            inked += std::popcount(row[i]);
    } else if (bytes == size_t(kEdge)) {
        for (size_t i = 0; i < bytes; ++i)
            inked += row[i] != 0;
    } else {
        for (size_t i = 0; i < bytes; i += 4)
            inked += (row[i] | row[i + 1] | row[i + 2]) != 0;
    }
    return inked;
}

// Checks a peer's drawing against the reference, which our image holds exactly (each
// case checks that apart, so that every case runs alone and in any order): overlaps and
// the rasterisers' rules differ, but not by half.
bool checkInked(benchmark::State& state, const Workload& w, int64_t inked)
{
    const int64_t expected = reference(w).inked;
    if (inked * 2 >= expected && inked <= expected * 2)
        return true;
    state.SkipWithError("the drawing differs from ours by more than half");
    return false;
}

void ours(benchmark::State& state, int workload, Type type)
{
    session();
    const Workload& w = workloads()[size_t(workload)];
    Pixels px = modelOf(type);
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Pixa::Image>(Pixa::Size(kEdge, kEdge), px.model.get(), Pixa::ImagePixel(type, 0),
                                                   Pixa::DataModelAttributes::kTileDefault);
        if (painted())
            paint(*image);
        {
            VexGmImageDraw draw(image.get(), px.ink, Pixa::Size(w.pen, w.pen));
            state.ResumeTiming();
            drawOurs(draw, w);
            state.PauseTiming();
        }
        // The image holds the ink exactly where the reference drawing put it, in the ink's
        // value; a drawing with none set nothing.
        const std::unique_ptr<Pixa::RowProviderInterface> rows(
            Pixa::Image::rep(*image)->read(Pixa::Size(kEdge, kEdge), Pixa::Offset(0, 0)));
        Pixa::DataBuffer row(rows->bytesPerRow());
        const std::vector<uint64_t>& marked = reference(w).marked;
        int64_t inked = 0;
        bool matches = true;
        for (int y = 0; rows->rowsRemaining() > 0; ++y) {
            rows->getNextRow(row);
            inked += inkedPixels(row.data(), size_t(rows->bytesPerRow()));
            matches = matches && matchesReference(row.data(), size_t(rows->bytesPerRow()), marked, y, px);
        }
        if (inked == 0 || !matches) {
            state.SkipWithError("the image's inked pixels do not match the pixels drawn");
            return;
        }
        image.reset();
        state.ResumeTiming();
    }
    state.counters["Mpx/s"] = benchmark::Counter(pixelsSet(w) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void cairo(benchmark::State& state, int workload, cairo_format_t format)
{
    const Workload& w = workloads()[size_t(workload)];
    for (auto _ : state) {
        state.PauseTiming();
        cairo_surface_t* surface = cairo_image_surface_create(format, kEdge, kEdge);
        if (painted()) {
            cairo_surface_flush(surface);
            std::memset(cairo_image_surface_get_data(surface), 0,
                        size_t(cairo_image_surface_get_stride(surface)) * size_t(kEdge));
            cairo_surface_mark_dirty(surface);
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_set_line_width(cr, w.pen);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        state.ResumeTiming();
        for (const Points& s : w.shapes) {
            cairo_move_to(cr, s[0].first, s[0].second);
            for (size_t i = 1; i < s.size(); ++i)
                cairo_line_to(cr, s[i].first, s[i].second);
            if (w.lines) {
                cairo_stroke(cr);
            } else {
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        state.PauseTiming();
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t stride = size_t(cairo_image_surface_get_stride(surface));
        const size_t rowBytes = format == CAIRO_FORMAT_A1 ? kEdge / 8 : format == CAIRO_FORMAT_A8 ? kEdge : kEdge * 4;
        int64_t inked = 0;
        for (size_t y = 0; y < size_t(kEdge); ++y)
            inked += inkedPixels(data + y * stride, rowBytes);
        const bool alike = checkInked(state, w, inked);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // A skipped run's timer must not be started again.
        if (!alike)
            return;
        state.ResumeTiming();
    }
    state.counters["Mpx/s"] = benchmark::Counter(pixelsSet(w) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Pillow's processor seconds by workload, as its process reports them.
std::map<std::string, std::vector<double>>& pillowCpu()
{
    static std::map<std::string, std::vector<double>> byRun;
    return byRun;
}

// Pillow draws the same shapes in its own process and reports the seconds of its drawing,
// on the clock and in processor time.
void pillow(benchmark::State& state, int workload, const char* mode, const std::string& suffix)
{
    const Workload& w = workloads()[size_t(workload)];
    for (auto _ : state) {
        std::string script = "import sys,time\nfrom PIL import Image, ImageDraw\nshapes=[]\n";
        script += "for line in sys.stdin:\n    v=list(map(float,line.split()))\n    shapes.append(list(zip(v[0::2],v[1::2])))\n";
        script += "im=Image.new('" + std::string(mode) + "',(" + std::to_string(kEdge) + "," + std::to_string(kEdge) + "))\n";
        script += "d=ImageDraw.Draw(im)\nt=time.perf_counter()\nc=time.process_time()\n";
        script += w.lines ? "for s in shapes: d.line(s, fill=1, width=" + std::to_string(w.pen) + ")\n"
                          : std::string("for s in shapes: d.polygon(s, fill=1)\n");
        script += "print(time.perf_counter()-t, time.process_time()-c)\n";
        script += "print(im.width*im.height-im.histogram()[0])\n";
        char scriptPath[] = "/tmp/vexi-bench-pillow-XXXXXX";
        const int fd = ::mkstemp(scriptPath);
        if (fd < 0) {
            state.SkipWithError("no temporary file");
            return;
        }
        FILE* f = ::fdopen(fd, "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
        const std::string command = std::string("/usr/bin/python3 ") + scriptPath + " > " + scriptPath + ".out";
        FILE* input = ::popen(command.c_str(), "w");
        for (const Points& s : w.shapes) {
            for (const auto& [x, y] : s)
                std::fprintf(input, "%.3f %.3f ", x, y);
            std::fputc('\n', input);
        }
        ::pclose(input);
        double seconds = 0;
        double cpuSeconds = 0;
        long long inked = 0;
        const std::string outPath = std::string(scriptPath) + ".out";
        if (FILE* out = std::fopen(outPath.c_str(), "r")) {
            if (std::fscanf(out, "%lf %lf %lld", &seconds, &cpuSeconds, &inked) != 3)
                seconds = 0;
            std::fclose(out);
        }
        std::remove(outPath.c_str());
        std::remove(scriptPath);
        if (seconds <= 0) {
            state.SkipWithError("Pillow did not run");
            return;
        }
        if (!checkInked(state, w, inked))
            return;
        state.SetIterationTime(seconds);
        pillowCpu()[suffix].push_back(cpuSeconds * 1e3);
    }
    state.counters["Mpx/s"] = benchmark::Counter(pixelsSet(w) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

const char* const kModels[] = {"gray", "rgb", "bitonal"};

void registerAll()
{
    const Type types[] = {Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb,
                          Pixa::DataModelAttributes::kBitonal};
    const cairo_format_t formats[] = {CAIRO_FORMAT_A8, CAIRO_FORMAT_RGB24, CAIRO_FORMAT_A1};
    const char* const modes[] = {"L", "RGB", "1"};
    for (int w = 0; w < int(workloads().size()); ++w)
        for (int m = 0; m < 3; ++m) {
            const std::string suffix = std::string(workloads()[size_t(w)].name) + "/" + kModels[m];
            benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), ours, w, types[m])
                ->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("cairo/" + suffix).c_str(), cairo, w, formats[m])
                ->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("pillow/" + suffix).c_str(), pillow, w, modes[m], suffix)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
}

// Runs are named with their settings ("/iterations:1", "/manual_time"); the table looks
// them up by the registered name, as the median of the repetitions. Pinned to a core that
// other work shares, either side may wait for it: the last column sets our processor time
// against Pillow's, which waiting does not change.
class RatioReporter : public TimeKeepingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        TimeKeepingReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                m_cpu[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
    }

    static double medianIn(const std::map<std::string, std::vector<double>>& runs, const std::string& name)
    {
        const auto found = runs.find(name);
        if (found == runs.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
    double medianOf(const std::string& name) const { return medianIn(m_times, name); }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %12s %12s %16s\n", "workload", "ours/cairo", "ours/pillow", "ours/pillow cpu");
        for (const Workload& w : workloads())
            for (const char* model : kModels) {
                const std::string suffix = std::string(w.name) + "/" + model;
                const double us = medianOf("ours/" + suffix);
                const double c = medianOf("cairo/" + suffix);
                const double p = medianOf("pillow/" + suffix);
                const double usCpu = medianIn(m_cpu, "ours/" + suffix);
                const double pCpu = medianIn(pillowCpu(), suffix);
                if (us > 0)
                    std::printf("%-32s %12.2f %12.2f %16.2f\n", suffix.c_str(), c > 0 ? us / c : 0, p > 0 ? us / p : 0,
                                pCpu > 0 ? usCpu / pCpu : 0);
            }
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::vector<double>> m_cpu;
};

}  // namespace

int main(int argc, char** argv)
{
    registerAll();
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
