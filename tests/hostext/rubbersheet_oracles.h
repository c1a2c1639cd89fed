#pragma once
// Independent programs asked about the same numbers the rubber-sheet code works on:
// numpy and scipy through /usr/bin/python3, GDAL's gdaltransform, qhull's qdelaunay.
// Numbers go through files in a temporary folder, written with every digit.
#include "tests/support/fixture_files.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "hostext/raster/rubbersheet/rs_transformation.h"

namespace rubbersheettest {

inline std::string numbersText(const std::vector<double>& values)
{
    std::ostringstream out;
    out.precision(17);
    for (double v : values)
        out << v << '\n';
    return out.str();
}

inline std::string pointsText(const DrArray<DrGePoint2d>& points)
{
    std::ostringstream out;
    out.precision(17);
    for (const DrGePoint2d& p : points)
        out << p.x << ' ' << p.y << '\n';
    return out.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Every number of the file, in order; "nan" reads as NaN.
inline std::vector<double> readNumbers(const std::string& path)
{
    std::ifstream in(path);
    std::vector<double> values;
    std::string word;
    while (in >> word)
        values.push_back(word == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(word));
    return values;
}

// Runs a Python script (numpy and scipy at hand) with the folder as working directory.
inline bool runPython(const PixaTest::TemporaryFolder& folder, const std::string& script)
{
    return PixaTest::runPython(script, folder.path());
}

// The points moved by (dx, dy).
inline DrArray<DrGePoint2d> shifted(const DrArray<DrGePoint2d>& points, double dx, double dy)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append({p.x + dx, p.y + dy});
    return out;
}

// Points spread at random over a square, none on a whole number.
inline DrArray<DrGePoint2d> randomPoints(std::mt19937& random, int count, double side)
{
    std::uniform_real_distribution<double> coordinate(0.0, side);
    DrArray<DrGePoint2d> points;
    for (int i = 0; i < count; ++i)
        points.append({coordinate(random), coordinate(random)});
    return points;
}

// The little-endian 64-bit integers of a file, in order.
inline std::vector<int64_t> readInt64s(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int64_t> values;
    int64_t v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        values.push_back(v);
    return values;
}

// Prepares the transformation's inverse for resampling (its control points set) and
// writes what scipy takes to check it: the destination points moved to the corner of
// their extents (moved.txt) and the source points (source.txt). The output's size comes
// back; false when the inverse could not be had.
inline bool prepareInverseForScipy(VexiRsTransformation& model, const DrArray<DrGePoint2d>& source,
                                   const DrArray<DrGePoint2d>& destination, const PixaTest::TemporaryFolder& folder,
                                   int& width, int& height)
{
    PAPERRECT box;
    model.getTransformedPixelExtents(box);
    if (model.prepareInverse() != eOk)
        return false;
    width = int(box.maxX - box.minX + 1.5);
    height = int(box.maxY - box.minY + 1.5);
    writeText(folder.file("moved.txt"), pointsText(shifted(destination, -box.minX, -box.minY)));
    writeText(folder.file("source.txt"), pointsText(source));
    return true;
}

// A bent, turned and scaled version of the points.
inline DrArray<DrGePoint2d> bent(const DrArray<DrGePoint2d>& points)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append({7 + 0.95 * p.x - 0.3 * p.y + 0.004 * p.x * p.y, 3 + 0.25 * p.x + 0.9 * p.y - 0.003 * p.x * p.x});
    return out;
}

// Whether a source position lies so near a pixel edge that rounding noise decides.
inline bool nearPixelEdge(double v)
{
    const double f = v + 0.5 - std::floor(v + 0.5);
    return f < 0.01 || f > 0.99;
}

}  // namespace rubbersheettest
