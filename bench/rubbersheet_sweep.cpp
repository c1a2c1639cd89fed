// The triangulation of rubber-sheet control points (the sweep) at 10³ to 10⁵ random
// points, beside qhull's qdelaunay (Qt i) on the same points in the same run (its process
// start and the reading of its input included). A table of ratios (ours / qdelaunay)
// closes the run.
#include "hostext/raster/rubbersheet/delaunay.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::vector<int> kCounts = {1000, 10000, 100000};

DrArray<DrGePoint2d> randomPoints(int count)
{
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> coordinate(0.0, 8000.0);
    DrArray<DrGePoint2d> points;
    for (int i = 0; i < count; ++i)
        points.append({coordinate(random), coordinate(random)});
    return points;
}

// qdelaunay's input file per point count, in a folder of its own.
class Inputs {
public:
    Inputs()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-sweep-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            mFolder = pattern;
        for (int count : kCounts) {
            const DrArray<DrGePoint2d> points = randomPoints(count);
            std::ofstream out(file(count));
            out.precision(17);
            out << "2\n" << count << "\n";
            for (const DrGePoint2d& p : points)
                out << p.x << ' ' << p.y << '\n';
        }
    }
    ~Inputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::string file(int count) const { return mFolder + "/points" + std::to_string(count) + ".txt"; }

private:
    std::string mFolder;
};

Inputs& inputs()
{
    static Inputs made;
    return made;
}

// The sweep's triangles for each count of points.
std::map<int, long>& sweepTriangles()
{
    static std::map<int, long> byCount;
    return byCount;
}

void Sweep(benchmark::State& state)
{
    const DrArray<DrGePoint2d> points = randomPoints(int(state.range(0)));
    DrArray<VexiRsTriangle> triangles;
    DrArray<DrGePoint2d> boundary;
    for (auto _ : state)
        benchmark::DoNotOptimize(buildDelaunayTriangles(points, triangles, boundary));
    // Points in general position: 2n - 2 - h triangles, h edges on the hull (the boundary
    // holds each edge's two ends).
    if (triangles.length() != 2 * points.length() - 2 - boundary.length() / 2)
        state.SkipWithError("not a triangulation of the points");
    sweepTriangles()[int(state.range(0))] = triangles.length();
    state.counters["triangles"] = triangles.length();
}

void Qdelaunay(benchmark::State& state)
{
    const std::string counted = inputs().file(int(state.range(0))) + ".triangles";
    const std::string command = "qdelaunay Qt i < '" + inputs().file(int(state.range(0))) + "' > '" + counted + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qdelaunay failed (qhull-bin is needed)");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Its first line is the number of triangles, the sweep's when that ran.
    long triangles = 0;
    std::ifstream(counted) >> triangles;
    std::remove(counted.c_str());
    const auto ours = sweepTriangles().find(int(state.range(0)));
    if (triangles <= 0 || (ours != sweepTriangles().end() && triangles != ours->second))
        state.SkipWithError("qdelaunay's triangles are not the sweep's");
}

void counts(benchmark::internal::Benchmark* b)
{
    for (int count : kCounts)
        b->Arg(count);
}

BENCHMARK(Sweep)->Apply(counts)->Unit(benchmark::kMillisecond);
BENCHMARK(Qdelaunay)->Apply(counts)->Unit(benchmark::kMillisecond)->UseManualTime();

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our sweep's time / qdelaunay's (goal: within 1)\n");
        std::printf("%-10s %10s %10s %8s\n", "points", "ours ms", "qhull ms", "ratio");
        for (int count : kCounts) {
            const std::string n = std::to_string(count);
            const double ours = timeOf("Sweep/" + n);
            const double qhull = timeOf("Qdelaunay/" + n + "/manual_time");
            std::printf("%-10d %10.2f %10.2f %8.2f\n", count, ours, qhull, qhull > 0 ? ours / qhull : 0.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { inputs(); });
}
