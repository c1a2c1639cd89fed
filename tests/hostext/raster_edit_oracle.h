#pragma once
// The independent side of the raster edit tests: numpy selects the pixels a shape covers
// by the clip shapes' own rules (pixel centres against midpoint discs about the pixel the
// centre falls in, the nearest, half way counting up; rings keeping the inner outline
// pixel, sectors between their boundary rays),
// and ImageMagick computes crops and turns.
#include "tests/kernel/edit_fixture.h"
#include "tests/support/python_oracle.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace rastereditest {

// Writes a PGM mask (255 inside) of w x h for the shape: "disc cx cy r" or
// "band cx cy inner outer start end" (angles in radians, counter-clockwise on screen).
inline void shapeMask(const PixaTest::TemporaryFolder& folder, int w, int h, const std::string& shape,
                      const std::string& out)
{
    std::ostringstream py;
    py << R"(import sys, math, numpy as np
w, h = int(sys.argv[1]), int(sys.argv[2])
kind = sys.argv[3]; v = [float(a) for a in sys.argv[4:]]
ys, xs = np.mgrid[0:h, 0:w]
cx, cy = math.floor(v[0] + 0.5), math.floor(v[1] + 0.5)
a, b = np.abs(xs - cx), np.abs(ys - cy)
def disc(r):
    hi, lo = np.maximum(a, b), np.minimum(a, b)
    return ((hi - 0.5) ** 2 + lo ** 2 < r * r) | ((a == 0) & (b == 0) & (r >= 0))
if kind == 'disc':
    m = disc(math.floor(v[2])) if v[2] >= 1 else np.zeros((h, w), bool)
else:
    inner, outer, s, e = v[2], v[3], v[4], v[5]
    R, r = math.floor(outer), math.floor(inner)
    if r == R: r = R - 1
    inn = disc(r)
    # each inner row keeps its two end pixels
    edge = np.zeros_like(inn)
    for y in range(h):
        row = np.nonzero(inn[y])[0]
        if len(row): edge[y, row[0]] = edge[y, row[-1]] = True
    m = disc(R) & ~(inn & ~edge)
    sweep = (e - s) % (2 * math.pi)
    if sweep <= 1e-10: sweep = 2 * math.pi
    if sweep < 2 * math.pi:
        px, py = (xs - cx).astype(float), (cy - ys).astype(float)
        sx, sy = math.cos(s), math.sin(s)
        ex, ey = math.cos(s + sweep), math.sin(s + sweep)
        cr = lambda ax, ay, bx, by: ax * by - ay * bx
        if sweep <= math.pi:
            k = (cr(sx, sy, px, py) >= 0) & (cr(px, py, ex, ey) >= 0)
            if sweep <= math.pi / 2: k &= sx * px + sy * py >= 0
        else:
            k = ~((cr(ex, ey, px, py) > 0) & (cr(px, py, sx, sy) > 0))
        m &= k
)";
    py << "with open(" << "'" << out << "', 'wb') as f:\n"
       << "    f.write(b'P5\\n%d %d\\n255\\n' % (w, h)); f.write((m * 255).astype(np.uint8).tobytes())\n";
    std::vector<std::string> arguments = {std::to_string(w), std::to_string(h)};
    std::istringstream words(shape);
    for (std::string word; words >> word;)
        arguments.push_back(word);
    ASSERT_TRUE(PixaTest::runPython(py.str(), folder.path(), arguments)) << shape;
}

inline double psnrRgb(const edittest::Picture& a, const edittest::Picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double((a.px[i] >> (8 * c)) & 0xff) - double((b.px[i] >> (8 * c)) & 0xff);
            sum += d * d;
        }
    const double mse = sum / (3.0 * double(a.px.size()));
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

}  // namespace rastereditest
