// A wide lightweight polyline turned into its outline: Vexi's faces (the edges of every
// segment, their mitred joints, one 3-D face per piece) beside GEOS's buffer of the centre
// line with flat caps and mitred joins, in the same process, on the same random open
// polylines of 10² to 10⁴ vertices (straight segments, turns below 90 degrees). The
// ratio table (ours / GEOS) closes the run. GEOS unions its outline besides, which the
// faces leave to whoever draws them.
#include "hostext/framework/vexi/vexi.h"

#include "bench/ratio_reporter.h"
#include "host/drdb/polylines.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<int> kCounts = {100, 1000, 10000};
constexpr double kWidth = 1;

std::vector<DrGePoint2d> centreLine(int count)
{
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<DrGePoint2d> points{{0, 0}};
    double heading = 0;
    for (int i = 1; i < count; ++i) {
        const double length = kWidth * (1.5 + 4 * unit(random));
        points.push_back(points.back() + DrGeVector2d(std::cos(heading), std::sin(heading)) * length);
        heading += (unit(random) - 0.5) * std::numbers::pi * 85 / 90;
    }
    return points;
}

void VexiFaces(benchmark::State& state)
{
    DrDbPolyline pline;
    for (const DrGePoint2d& p : centreLine(int(state.range(0))))
        pline.addVertexAt(pline.numVerts(), p, 0, kWidth, kWidth);
    int faces = 0;
    for (auto _ : state) {
        DrArray<void*> entities;
        Vexi::explodeFacetedPline(&pline, entities);
        faces = entities.length();
        for (int i = 0; i < entities.length(); ++i)
            delete static_cast<DrDbEntity*>(entities[i]);
    }
    state.counters["faces"] = faces;
}

void GeosBuffer(benchmark::State& state)
{
    GEOSContextHandle_t context = GEOS_init_r();
    const std::vector<DrGePoint2d> points = centreLine(int(state.range(0)));
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, unsigned(points.size()), 2);
    for (size_t i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(context, sequence, unsigned(i), points[i].x, points[i].y);
    GEOSGeometry* line = GEOSGeom_createLineString_r(context, sequence);
    GEOSBufferParams* params = GEOSBufferParams_create_r(context);
    GEOSBufferParams_setEndCapStyle_r(context, params, GEOSBUF_CAP_FLAT);
    GEOSBufferParams_setJoinStyle_r(context, params, GEOSBUF_JOIN_MITRE);
    GEOSBufferParams_setMitreLimit_r(context, params, 10);
    for (auto _ : state) {
        GEOSGeometry* outline = GEOSBufferWithParams_r(context, line, params, kWidth / 2);
        benchmark::DoNotOptimize(outline);
        GEOSGeom_destroy_r(context, outline);
    }
    GEOSBufferParams_destroy_r(context, params);
    GEOSGeom_destroy_r(context, line);
    GEOS_finish_r(context);
}

void counts(benchmark::internal::Benchmark* b)
{
    for (int count : kCounts)
        b->Arg(count);
}

BENCHMARK(VexiFaces)->Apply(counts)->Unit(benchmark::kMillisecond);
BENCHMARK(GeosBuffer)->Apply(counts)->Unit(benchmark::kMillisecond);

class RatioReporter : public TimeKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our faces' time / GEOS buffer's (goal: within 1)\n");
        std::printf("%-10s %10s %10s %8s\n", "vertices", "ours ms", "geos ms", "ratio");
        for (int count : kCounts) {
            const std::string n = std::to_string(count);
            const double ours = timeOf("VexiFaces/" + n), geos = timeOf("GeosBuffer/" + n);
            std::printf("%-10d %10.3f %10.3f %8.2f\n", count, ours, geos, geos > 0 ? ours / geos : 0.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
