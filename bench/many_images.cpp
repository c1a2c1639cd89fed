// planora on drawings of many small images (16 x 16 gray TIFFs, each its own definition,
// laid out as sheets of 100 images inserted side by side), each run a process of its own.
// Open: OPEN of a drawing of 1,000 and of 10,000 images; the peer is libtiff reading the same
// files whole (open, every row, close), as a plain load does. The closing table gives the
// processor time of 10,000 over 1,000 for both: a load in proportion to the images makes
// about 10. Commands: 1,000 commands that touch no image (GETVAR, SETVAR) on the drawing
// of 10,000 images, beside the same on an empty drawing, each measured from the
// moment planora waits for them (the drawing read) to the moment it waits again. Every run
// checks its images loaded: IMAGES reads each from its file.
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kSheetImages = 100, kSheets = 100, kSide = 16;
// Ten times the images; an image read whole holds no descriptor of its file, so neither
// drawing runs into the process's limit of open files.
const int kCounts[] = {1000, 10000};

std::string named(const char* format, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    return name;
}
std::string imageName(int i) { return named("img%d.tif", i); }
std::string drawingOf(int count) { return named("d%d.pld", count); }

void writeImage(const std::string& path, int seed)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("no image written");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
    unsigned char row[kSide];
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            row[x] = static_cast<unsigned char>(x * 13 + y * 7 + seed);
        TIFFWriteScanline(tif, row, uint32_t(y), 0);
    }
    TIFFClose(tif);
}

// Runs planora in the folder on the script; throws when it fails.
void planora(const std::string& folder, const std::string& script, const std::string& output = "/dev/null")
{
    std::ofstream(folder + "/script.txt") << script;
    if (std::system(("cd '" + folder + "' && '" VEXI_PLANORA "' < script.txt > '" + output + "' 2>&1").c_str()) != 0)
        throw std::runtime_error("planora failed on " + script.substr(0, 200));
}

// The images, the sheets of 100 images each, and the drawings of 1,000 and 10,000 images,
// made once; each drawing checked to read every image from its file.
class Drawings {
public:
    Drawings() : folder(makeBenchFolder("many-images"))
    {
        for (int i = 0; i < kSheets * kSheetImages; ++i)
            writeImage(folder + "/" + imageName(i), i);
        for (int s = 0; s < kSheets; ++s) {
            std::string script = "APPLOAD VexiIb\n";
            for (int i = 0; i < kSheetImages; ++i)
                script += "IMAGEATTACH " + imageName(s * kSheetImages + i) + " " + std::to_string(20 * (i % 10)) + "," +
                          std::to_string(20 * (i / 10)) + " 1\n";
            planora(folder, script + "SAVEAS sheet" + std::to_string(s) + ".pld\nQUIT\n");
        }
        for (const int count : kCounts) {
            std::string script = "APPLOAD VexiIb\n";
            for (int s = 0; s < count / kSheetImages; ++s)
                script += "INSERT sheet" + std::to_string(s) + ".pld " + std::to_string(200 * (s % 10)) + "," +
                          std::to_string(200 * (s / 10)) + " 1\n";
            planora(folder, script + "SAVEAS " + drawingOf(count) + "\nQUIT\n");
            if (readImages(count) != count)
                throw std::runtime_error(drawingOf(count) + " does not read its " + std::to_string(count) + " images");
        }
    }
    ~Drawings()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Drawings(const Drawings&) = delete;
    Drawings& operator=(const Drawings&) = delete;

    // How many images of the drawing of count images OPEN reads from their files.
    int readImages(int count) const
    {
        planora(folder, "APPLOAD VexiIb\nOPEN " + drawingOf(count) + "\nIMAGES\nQUIT DISCARD\n", folder + "/images.txt");
        std::ifstream in(folder + "/images.txt");
        int read = 0;
        for (std::string line; std::getline(in, line);)
            read += line.rfind("Image ", 0) == 0 && line.find("; read from ") != std::string::npos;
        return read;
    }

    std::string folder;
};

Drawings& drawings()
{
    static Drawings made;
    return made;
}

// Argument: the image count; the run's processor time less that of planora loading its
// module and ending.
void OpenDrawing(benchmark::State& state)
{
    Drawings& d = drawings();
    const int count = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        double run[2];
        for (int with = 0; with < 2; ++with) {
            std::ofstream(d.folder + "/open.txt")
                << "APPLOAD VexiIb\n" << (with ? "OPEN " + drawingOf(count) + "\n" : "") << "QUIT DISCARD\n";
            const double before = childrenSeconds();
            if (childPeakMb("cd '" + d.folder + "' && '" VEXI_PLANORA "' < open.txt > /dev/null 2>&1") < 0) {
                state.SkipWithError("planora failed");
                return;
            }
            run[with] = childrenSeconds() - before;
        }
        seconds = std::max(run[1] - run[0], 1e-6);
        state.SetIterationTime(seconds);
    }
    state.counters["cpu ms"] = 1000 * seconds;
}
BENCHMARK(OpenDrawing)->Arg(kCounts[0])->Arg(kCounts[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: the image count; libtiff reading each file whole.
void LibtiffRead(benchmark::State& state)
{
    Drawings& d = drawings();
    const int count = int(state.range(0));
    std::vector<unsigned char> row(kSide);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        unsigned sum = 0;
        for (int i = 0; i < count; ++i) {
            TIFF* tif = TIFFOpen((d.folder + "/" + imageName(i)).c_str(), "r");
            if (!tif) {
                state.SkipWithError("libtiff read no image");
                return;
            }
            for (int y = 0; y < kSide; ++y) {
                TIFFReadScanline(tif, row.data(), uint32_t(y), 0);
                sum += row[size_t(y)];
            }
            TIFFClose(tif);
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(LibtiffRead)->Arg(kCounts[0])->Arg(kCounts[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// planora reading its commands from a pipe, and the processor time it spent on some of them.
class Fed {
public:
    explicit Fed(const std::string& folder)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ends[0], 0);
            ::close(ends[0]);
            ::close(ends[1]);
            const int out = ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(folder.c_str()) == 0)
                ::execl(VEXI_PLANORA, VEXI_PLANORA, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        in_ = ends[1];
    }
    ~Fed()
    {
        if (in_ >= 0)
            ::close(in_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Fed(const Fed&) = delete;
    Fed& operator=(const Fed&) = delete;

    // Feeds the lines and answers once planora waits for more: its processor time stood
    // still a while.
    void feed(const std::string& lines)
    {
        if (::write(in_, lines.data(), lines.size()) != ssize_t(lines.size()))
            throw std::runtime_error("planora took no commands");
        long long last = -1;
        for (int still = 0; still < 5;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const long long now = ticks();
            still = now == last ? still + 1 : 0;
            last = now;
        }
    }
    // The main thread's processor time in nanoseconds.
    long long nanoseconds() const
    {
        long long ran = -1;
        std::ifstream("/proc/" + std::to_string(pid_) + "/schedstat") >> ran;
        if (ran < 0)
            throw std::runtime_error("planora ended");
        return ran;
    }
    void end()
    {
        const std::string quit = "QUIT DISCARD\n";
        if (::write(in_, quit.data(), quit.size()) < 0)
            return;
        ::close(in_);
        in_ = -1;
    }

private:
    // Every thread's processor time, in clock ticks.
    long long ticks() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                user = std::stoll(field);
            if (i == 15)
                system = std::stoll(field);
        }
        return user + system;
    }

    pid_t pid_ = -1;
    int in_ = -1;
};

// Argument: the drawing's image count (0: an empty drawing). The processor time of 1,000
// commands that touch no image.
void CheapCommands(benchmark::State& state)
{
    Drawings& d = drawings();
    const int count = int(state.range(0));
    std::string cheap;
    for (int i = 0; i < 1000; ++i)
        cheap += i % 4 == 0 ? "SETVAR ANGDIR 0\n" : i % 2 ? "GETVAR INSUNITS\n" : "GETVAR LUPREC\n";
    double seconds = 0;
    for (auto _ : state) {
        Fed fed(d.folder);
        fed.feed("APPLOAD VexiIb\n" + (count ? "OPEN " + drawingOf(count) + "\n" : std::string("NEW\n")));
        const long long before = fed.nanoseconds();
        fed.feed(cheap);
        seconds = double(fed.nanoseconds() - before) * 1e-9;
        fed.end();
        state.SetIterationTime(std::max(seconds, 1e-9));
    }
    state.counters["cpu ms"] = 1000 * seconds;
}
BENCHMARK(CheapCommands)->Arg(0)->Arg(kCounts[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class ManyImagesReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double open[2] = {timeOf(name("OpenDrawing", kCounts[0])), timeOf(name("OpenDrawing", kCounts[1]))};
        const double peer[2] = {timeOf(name("LibtiffRead", kCounts[0])), timeOf(name("LibtiffRead", kCounts[1]))};
        const double cheap[2] = {timeOf(name("CheapCommands", 0)), timeOf(name("CheapCommands", kCounts[1]))};
        std::printf("\n%-44s %10d %10d %8s\n", "images", kCounts[0], kCounts[1], "ratio");
        if (open[0] > 0 && peer[0] > 0) {
            std::printf("%-44s %10.3f %10.3f %8.2f\n", "OPEN (processor ms)", open[0], open[1], open[1] / open[0]);
            std::printf("%-44s %10.3f %10.3f %8.2f\n", "libtiff reading the files (ms)", peer[0], peer[1],
                        peer[1] / peer[0]);
        }
        if (cheap[0] > 0)
            std::printf("%-44s %10.4f %10.4f %8.2f\n", "1,000 GETVAR/SETVAR: empty, 10,000 images (ms)", cheap[0],
                        cheap[1], cheap[1] / cheap[0]);
    }

private:
    static std::string name(const std::string& benchmark, int argument)
    {
        return benchmark + "/" + std::to_string(argument) + "/iterations:1/manual_time";
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ManyImagesReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { drawings(); });
}
