// libFuzzer harness: clip shapes built from arbitrary numbers (NaN, infinities, huge and
// negative values included) and walked row by row, alone and combined in a span filter
// over a small image. Every span handed out must have a positive length and come in
// increasing order, and nothing may overflow, allocate by a coordinate or walk for long.
// The first byte picks the shapes and modes; the rest are doubles.
//
// Build: cmake -DVEXI_BUILD_FUZZERS=ON with clang.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/data_model.h"
#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_filter.h"
#include "imaging/filters/library/wide_arc_clip.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Pixa;
using namespace PixaFilters;

namespace {

constexpr int kRows = 96;
constexpr int kWidth = 120;

// Doubles taken from the input in turn; zero once it runs out.
class Numbers {
public:
    Numbers(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // The offset moves on even when too few bytes are left, so a tail shorter than a double is
    // never used. With 20 bytes, two values are read; then 16 + 8 exceeds 20 and the third is
    // zero.
    double next()
    {
        double value = 0;
        if (m_offset + sizeof value <= m_size)
            std::memcpy(&value, m_data + m_offset, sizeof value);
        m_offset += sizeof value;
        return value;
    }
    // next() can push the offset past the end, to 24 of 20 bytes for instance; without the test
    // the unsigned subtraction would wrap to a huge count.
    size_t left() const { return m_offset < m_size ? (m_size - m_offset) / sizeof(double) : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// A source of kRows full-width rows that leaves the caller's buffer untouched: only the count of
// rows taken changes, and reset() does not rewind it.
class BlankRows : public RowProviderInterface {
public:
    void getNextRow(DataBuffer&) override { ++m_next; }
    int rowsRemaining() override { return kRows - m_next; }
    Size size() override { return Size(kWidth, kRows); }
    const DataModel* dataModel() override { return &m_model; }
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = kWidth;
        return true;
    }
    void reset() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() override { return DataModelAttributes::bytesPerRow(kWidth, DataModelAttributes::kEightBit); }
    bool isValid() override { return true; }

private:
    DataModel m_model{DataModelAttributes::kGrayModel, DataModelAttributes::kEightBit};
    int m_next = 0;
};

void walk(SpanProviderInterface& shape)
{
    shape.begin();
    for (int row = 0; row < kRows && row < shape.numRows(); ++row) {
        // Row 0 is read straight after begin(), so the shape is advanced only before later rows.
        if (row > 0 && !shape.nextRow())
            break;
        int64_t previousEnd = INT64_MIN;
        for (int n = shape.numSpans(), i = 0; i < n; ++i) {
            int start = 0, length = 0;
            if (!shape.getNextSpan(start, length))
                break;
            // previousEnd is the last column covered, and the next span may share it: start 5 with
            // length 4 gives 8, after which a start of 8 passes and 7 aborts. The sum is made in
            // 64 bits because values near the int limits would overflow.
            if (length <= 0 || int64_t(start) < previousEnd)
                std::abort();
            previousEnd = int64_t(start) + length - 1;
        }
    }
    shape.end();
}

std::unique_ptr<SpanProviderInterface> makeShape(int kind, Numbers& numbers)
{
    switch (kind % 3) {
    case 0: {
        const Point2d centre(numbers.next(), numbers.next());
        return std::make_unique<CircularClip>(centre, numbers.next());
    }
    case 1: {
        const Point2d centre(numbers.next(), numbers.next());
        const VectorUL start(numbers.next(), numbers.next());
        const double sweep = numbers.next();
        return std::make_unique<WideArcClip>(centre, start, sweep, numbers.next());
    }
    default: {
        // Each point uses two numbers, so fewer than two left give an empty polygon.
        std::vector<Point2d> points(std::min<size_t>(numbers.left() / 2, 40));
        for (Point2d& p : points)
            p = Point2d(numbers.next(), numbers.next());
        return std::make_unique<PolygonalClip>(int(points.size()), points.data(), kind % 5 == 1 ? 1 : 0);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kinds = data[0];
    Numbers numbers(data + 1, size - 1);
    // The second kind is the first shifted by two, so the choices overlap: 11 gives a polygon with
    // last argument 1 (11 % 3 = 2, 11 % 5 = 1), then kind 2, a polygon with 0.
    std::unique_ptr<SpanProviderInterface> first = makeShape(kinds, numbers);
    std::unique_ptr<SpanProviderInterface> second = makeShape(kinds >> 2, numbers);
    walk(*first);
    walk(*second);
    SpanFilter filter(new BlankRows);
    const double dx = numbers.next(), dy = numbers.next();
    // Converting a double beyond int's range is undefined, so fmod first brings each shift within
    // -999 to 999: 2500.7 becomes 500. NaN and infinities become 0.
    filter.attachSpanProvider(*first, std::isfinite(dx) ? int(std::fmod(dx, 1000)) : 0,
                              std::isfinite(dy) ? int(std::fmod(dy, 1000)) : 0, kinds >> 4 & 1);
    filter.attachSpanProvider(*second, 0, 0, kinds >> 5 & 1);
    DataBuffer row(filter.bytesPerRow());
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        // This check is stricter than walk(): starting from -1 rules out negative starts, and a
        // span must begin past the previous one's last column, so after 8 the next start is at
        // least 9.
        int64_t previousEnd = -1;
        for (int n = filter.numSpans(), i = 0; i < n; ++i) {
            int start = 0, length = 0;
            if (!filter.getNextSpan(start, length) || length <= 0 || start <= previousEnd || start + length > kWidth)
                std::abort();
            previousEnd = start + length - 1;
        }
    }
    return 0;
}
