#pragma once
// What the benchmarks share: an imaging session over a paging volume in a folder of its
// own, the counters of a run timed beside a plain copy of the same bytes, ImageMagick's
// policy for large images, and a peer program's own peak memory and processor time.

#include "imaging/core/session/session.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

extern char** environ;

// A new folder of the benchmark's own in the temporary folder, named from name; throws
// where none can be made.
inline std::string makeBenchFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("vexi-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

// The session and the folder go when it does.
class BenchSession {
public:
    BenchSession()
    {
        m_folder = makeBenchFolder("bench");
        const std::string volume = m_folder + "/TevImageBench";
        m_session = Pixa::createSession(
            Pixa::FileSpecifier(Pixa::AsciiStringBuffer(volume.c_str()), Pixa::FileSpecifier::kPath), 0);
    }
    ~BenchSession()
    {
        Pixa::destroySession();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    Pixa::PIXASession& session() { return *m_session; }

private:
    std::string m_folder;
    Pixa::PIXASession* m_session = nullptr;
};

// MB/s of ours and of the plain copy over all iterations, and "ratio", our time over the
// copy's.
inline void setCopyRatioCounters(benchmark::State& state, double bytesPerIteration, double oursSeconds,
                                 double plainSeconds)
{
    const double megabytes = bytesPerIteration * double(state.iterations()) / 1e6;
    state.counters["MB/s"] = benchmark::Counter(oursSeconds > 0 ? megabytes / oursSeconds : 0);
    state.counters["plain_MB/s"] = benchmark::Counter(plainSeconds > 0 ? megabytes / plainSeconds : 0);
    state.counters["ratio"] = benchmark::Counter(plainSeconds > 0 ? oursSeconds / plainSeconds : 0);
}

// Debian's ImageMagick policy refuses images wider than 16K pixels or larger than 128 MP
// and holds the pixel cache to 256 MiB in memory and 1 GiB on disk, far below what the
// peer runs need (a rotated 20000 x 14000 scan is some 540 MP). This one lifts those caps;
// a run writes it into its folder and names that folder in MAGICK_CONFIGURE_PATH.
inline void writeMagickPolicy(const std::string& folder)
{
    std::ofstream(folder + "/policy.xml") << R"(<policymap>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
)";
}

// ImageMagick's output in place of "null:": the result's size, written to the file, which
// magickSizeIs reads (and removes) after the run.
inline std::string magickSizeTo(const std::string& file)
{
    return " -format '%w %h' 'info:" + file + "'";
}

// True when the file magickSizeTo named holds a size within slack pixels of the one asked.
inline bool magickSizeIs(const std::string& file, int width, int height, int slack = 0)
{
    int w = -1, h = -1;
    std::ifstream(file) >> w >> h;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return std::abs(w - width) <= slack && std::abs(h - height) <= slack;
}

// Runs the command through the shell and answers its peak resident MB, its descendants
// included; negative when it fails. A wait4() on our own child would not do: a child
// starts from the high-water mark of the process it forked from, so every peer would read
// at least this process's peak. Under /usr/bin/time the command forks from that small
// program instead, and time reports the command's wait4() figure.
inline double childPeakMb(const std::string& command)
{
    std::string report = (std::filesystem::temp_directory_path() / "vexi-peak-XXXXXX").string();
    const int fd = ::mkstemp(report.data());
    if (fd < 0)
        return -1;
    ::close(fd);
    const char* argv[] = {"/usr/bin/time", "-f", "%M", "-o", report.c_str(), "/bin/sh", "-c", command.c_str(),
                          nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    double kilobytes = -1;
    std::ifstream(report) >> kilobytes;
    std::error_code ignored;
    std::filesystem::remove(report, ignored);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || kilobytes < 0)
        return -1;
    return kilobytes / 1024;
}

// The processor seconds of the children waited for so far.
inline double childrenSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs the command as a child once an iteration, output removed first, timed from its start
// to its end: its peak in "peak MB", its processor time, every thread counted, in "cpu ms"
// (on a loaded machine the steadier figure). False, the state skipped with an error, when
// it failed.
inline bool timeChildRuns(benchmark::State& state, const std::string& command, const std::string& output)
{
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        const double cpuStart = childrenSeconds();
        const auto start = std::chrono::steady_clock::now();
        peak = childPeakMb(command);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += childrenSeconds() - cpuStart;
        if (peak < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return false;
        }
    }
    state.counters["peak MB"] = peak;
    state.counters["cpu ms"] = cpu * 1e3 / double(state.iterations());
    return true;
}
