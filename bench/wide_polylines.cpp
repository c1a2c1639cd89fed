// A wide lightweight polyline turned into its outline: Vexi's faces (the edges of every
// segment, their mitred joints, one 3-D face per piece) beside GEOS's buffer of the centre
// line with flat caps and mitred joins, in the same process, on the same random open
// polylines of 10² to 10⁴ vertices (straight segments, turns below 90 degrees). The
// ratio table (ours / GEOS) closes the run. GEOS unions its outline besides, which the
// faces leave to whoever draws them. Both outlines are checked after their runs: the faces
// (one quad a segment) must cover the centre line's length times the width, GEOS's union
// no more than that.
#include "hostext/framework/vexi/vexi.h"

#include "bench/ratio_reporter.h"
#include "host/drdb/meshes.h"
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

// Length times width: the area of the faces of a mitred outline whose turns stay below 90
// degrees and whose segments outlast the mitres, where each quad gains on the outer side
// what it loses on the inner one. A union of overlapping pieces covers less.
double outlineArea(const std::vector<DrGePoint2d>& points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += points[i].distanceTo(points[i - 1]);
    return length * kWidth;
}

// The area the faces cover, each counted in full; -1 when one is not a face.
double facesArea(const DrArray<void*>& entities)
{
    double area = 0;
    for (int i = 0; i < entities.length(); ++i) {
        const auto* face = dynamic_cast<const DrDbFace*>(static_cast<DrDbEntity*>(entities[i]));
        if (!face)
            return -1;
        DrGePoint3d corner[4];
        for (std::uint16_t k = 0; k < 4; ++k)
            face->getVertexAt(k, corner[k]);
        double twice = 0;
        for (int k = 0; k < 4; ++k)
            twice += corner[k].x * corner[(k + 1) % 4].y - corner[(k + 1) % 4].x * corner[k].y;
        area += std::fabs(twice) / 2;
    }
    return area;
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
    // Once more, untimed, for the check.
    DrArray<void*> entities;
    Vexi::explodeFacetedPline(&pline, entities);
    const double area = facesArea(entities);
    for (int i = 0; i < entities.length(); ++i)
        delete static_cast<DrDbEntity*>(entities[i]);
    const double expected = outlineArea(centreLine(int(state.range(0))));
    if (faces != int(state.range(0)) - 1 || std::fabs(area - expected) > 1e-6 * expected)
        state.SkipWithError("the faces are not the outline of the centre line");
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
    // Once more, untimed, for the check. Overlaps of the random walk count once in the
    // union, so it may cover less than the faces, but never more and never little.
    GEOSGeometry* outline = GEOSBufferWithParams_r(context, line, params, kWidth / 2);
    double area = -1;
    if (!outline || !GEOSArea_r(context, outline, &area))
        area = -1;
    GEOSGeom_destroy_r(context, outline);
    const double most = outlineArea(points);
    if (area <= 0.5 * most || area > most * (1 + 1e-9))
        state.SkipWithError("GEOS's outline is not the buffer of the centre line");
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
            // A run that failed its check has no time, and no ratio.
            if (ours > 0 && geos > 0)
                std::printf("%-10d %10.3f %10.3f %8.2f\n", count, ours, geos, ours / geos);
            else
                std::printf("%-10d %s\n", count, "failed");
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
