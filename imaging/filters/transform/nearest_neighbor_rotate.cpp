/*
 * Transforms an image by a matrix, taking one source pixel for each output pixel inside the
 * source, without blending. The constructor sizes the output, pastes the whole input into a tiled
 * image and derives the output-to-source matrix and its fixed-point steps; only at its end does it
 * set m_valid. Each getNextRow then maps the start of its row, asks visibleColumns which columns
 * land in the source, fills the others and copies the run. Rows come in order, counted by
 * m_rowsDone.
 */
#include "imaging/filters/transform/rotate.h"

#include "imaging/core/image/direct_tile_context.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Pixa {
namespace {

using DMA = DataModelAttributes;

// floor(c * 65536 + 0.5) clamped to the int range.
int32_t fixedStep(double c)
{
    // A step of 0.5 becomes 32768. The lower clamp stops one above INT32_MIN because the
    // constructor takes std::abs of the result, which would overflow for INT32_MIN itself.
    const double v = std::floor(c * 65536 + 0.5);
    return int32_t(std::clamp(v, double(INT32_MIN + 1), double(INT32_MAX)));
}

bool finiteMatrix(const Matrix2d& m)
{
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The columns k >= 0 whose position start + direction * floor(step * k / 65536) lies in
// [0, limit], as first .. last; false when there is none.
bool axisColumns(int64_t start, int64_t step, int direction, int64_t limit, int64_t& first, int64_t& last)
{
    // Without movement the start decides for all columns at once; visibleColumns later cuts
    // INT64_MAX down to the output width.
    if (step == 0) {
        first = 0;
        last = INT64_MAX;
        return start >= 0 && start <= limit;
    }
    // The travel floor(step * k / 65536) must lie in [low, high].
    const int64_t low = direction > 0 ? -start : start - limit;
    const int64_t high = direction > 0 ? limit - start : start;
    // Travel starts at 0 and only grows, so a negative high means the start is already past the
    // edge it moves towards.
    if (high < 0 || high < low)
        return false;
    // With start -2, direction 1, limit 9 and step 32768 (half a pixel), travel must lie in 2 ..
    // 11, which gives the columns 4 .. 23.
    const int64_t from = std::max<int64_t>(low, 0);
    // floor(step k / 65536) >= from  <=>  k >= ceil(from * 65536 / step).
    first = (from * 65536 + step - 1) / step;
    // floor(step k / 65536) <= high  <=>  step k < (high + 1) * 65536.
    last = ((high + 1) * 65536 - 1) / step;
    // Steps above one pixel can jump over a narrow source: from start -1 with limit 0 and step
    // 131072, first is 1 and last is 0.
    return first <= last;
}

}  // namespace

// Takes ownership of input, which is freed on an early return and otherwise handed to the tiled
// image.
NearestNeighborRotate::NearestNeighborRotate(RowProviderInterface* input, const Matrix2d& m, ImagePixel fill)
    : m_fill(fill)
{
    std::unique_ptr<RowProviderInterface> owned(input);
    const DataModel* model = input ? input->dataModel() : nullptr;
    if (!model || !finiteMatrix(m))
        return;
    const Size size = input->size();
    if (size.width < 1 || size.height < 1)
        return;
    const double w = size.width;
    const double h = size.height;
    Point2d corners[] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    double minX = 0, minY = 0;
    for (int i = 0; i < 4; ++i) {
        corners[i].transformBy(m);
        minX = i ? std::min(minX, corners[i].x) : corners[i].x;
        minY = i ? std::min(minY, corners[i].y) : corners[i].y;
    }
    // Shifts the result so that the smallest mapped corner coordinates become 0 on both axes.
    const Matrix2d placed = Matrix2d::translation(Vector2d(-minX, -minY)) * m;
    double box[4] = {0, 0, 0, 0};
    Point2d mapped[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
    for (int i = 0; i < 4; ++i) {
        mapped[i].transformBy(placed);
        const double x = std::floor(mapped[i].x + 0.5);
        const double y = std::floor(mapped[i].y + 0.5);
        box[0] = i ? std::min(box[0], x) : x;
        box[1] = i ? std::min(box[1], y) : y;
        box[2] = i ? std::max(box[2], x) : x;
        box[3] = i ? std::max(box[3], y) : y;
    }
    // The rounded extremes both count, hence the + 1: corners at 0 and 50 give 51 columns. The
    // negated test below also refuses NaN, for which every comparison is false.
    const double outWidth = box[2] - box[0] + 1;
    const double outHeight = box[3] - box[1] + 1;
    // Rotations keep the area; a matrix that would need rows beyond the int range is
    // refused rather than allocated.
    if (!(outWidth >= 1 && outHeight >= 1 && outWidth * 8 + 8 <= INT32_MAX && outHeight <= INT32_MAX))
        return;
    m_outputWidth = int32_t(outWidth);
    m_outputHeight = int32_t(outHeight);
    m_sourceToOutput = placed;
    // The images of the source's edges form a frame that is mapped back onto the source, so
    // m_matrix leads from output to source, opposite to m_sourceToOutput.
    const Vector2d e0 = mapped[1] - mapped[0];
    const Vector2d e1 = mapped[3] - mapped[0];
    m_matrix = Matrix2d::alignCoordSys(mapped[0], e0, e1, Point2d(0, 0), Vector2d(w, 0), Vector2d(0, h));
    // A finite m does not guarantee a finite inverse, so the derived matrix is checked as well.
    if (!finiteMatrix(m_matrix))
        return;
    m_bytesPerRow = DMA::bytesPerRow(m_outputWidth, model->basicPixelType());

    // The model is cloned because the input goes to paste, while the pixel type is still needed
    // afterwards for the copier.
    auto tiled = std::make_unique<TiledImage>();
    const std::unique_ptr<DataModel> own(model->clone());
    tiled->constructSingleThreaded(size, own.get(), fill, DMA::kTileDefault2);
    tiled->paste(owned.release(), Offset(0, 0), false);
    int tilesDown = 0;
    int tilesAcross = 0;
    tiled->tileGrid(tilesDown, tilesAcross);
    // Sizes the tile context for one output row: its path through the source crosses the tiles
    // along its main direction, and twice that number is allowed when it also drifts along the
    // other axis.
    const double travelX = m_matrix.m[0][0] * m_outputWidth;
    const double travelY = m_matrix.m[1][0] * m_outputWidth;
    int capacity;
    if (std::fabs(travelX) > std::fabs(travelY))
        capacity = tilesAcross * (travelY != 0 ? 2 : 1);
    else
        capacity = tilesDown * (travelX != 0 ? 2 : 1);
    m_image = std::move(tiled);
    m_context = std::make_unique<DirectTileContextImp>(m_image.get(), std::max(capacity, 1));
    m_maxX = size.width - 1;
    m_maxY = size.height - 1;
    m_fill = m_image->clearColor();
    m_copier = PixelCopier::construct(own->basicPixelType(), false, nullptr);
    // Magnitude and direction are kept apart so that the travel is never negative and its shift by
    // 16 rounds alike both ways, as axisColumns assumes.
    const int32_t stepX = fixedStep(m_matrix.m[0][0]);
    const int32_t stepY = fixedStep(m_matrix.m[1][0]);
    m_stepX = std::abs(stepX);
    m_directionX = stepX < 0 ? -1 : 1;
    m_stepY = std::abs(stepY);
    m_directionY = stepY < 0 ? -1 : 1;
    m_valid = true;
}

NearestNeighborRotate::~NearestNeighborRotate()
{
    // The context was built on a raw pointer to m_image, so it goes first, whatever the order of
    // the members.
    m_context.reset();
}

void NearestNeighborRotate::rotate(Offset& p)
{
    Point2d q(p.x, p.y);
    q.transformBy(m_sourceToOutput);
    p = Offset(roundToInt(q.x), roundToInt(q.y));
}

bool NearestNeighborRotate::visibleColumns(const Offset& start, int& first, int& last) const
{
    int64_t firstX, lastX, firstY, lastY;
    if (!axisColumns(start.x, m_stepX, m_directionX, m_maxX, firstX, lastX) ||
        !axisColumns(start.y, m_stepY, m_directionY, m_maxY, firstY, lastY))
        return false;
    // A column must be inside the source on both axes, so the two ranges are intersected. The cut
    // at the output width also makes the casts to int lossless.
    const int64_t from = std::max<int64_t>(std::max(firstX, firstY), 0);
    const int64_t to = std::min<int64_t>(std::min(lastX, lastY), m_outputWidth - 1);
    if (from > to)
        return false;
    first = int(from);
    last = int(to);
    return true;
}

void NearestNeighborRotate::getNextRow(DataBuffer& row)
{
    if (!m_valid || m_rowsDone >= m_outputHeight)
        return;
    // Each row's start comes afresh from the matrix, so the rounding of the fixed-point steps adds
    // up along a row but not from row to row.
    Point2d origin(0.0, double(m_rowsDone));
    origin.transformBy(m_matrix);
    const Offset start(roundToInt(origin.x), roundToInt(origin.y));
    unsigned char* out = row.data();
    const auto type = m_image->dataModel()->basicPixelType();
    const int bits = DMA::bitsPerPixel(type);
    int first = 0;
    int last = -1;
    const bool visible = visibleColumns(start, first, last);
    // The copy loop below only sets bits, so a 1-bit row has to start out zeroed.
    if (bits == 1)
        std::memset(out, 0, size_t(m_bytesPerRow));
    else if (!visible)
        m_copier->fill(out, 0, m_fill, m_outputWidth);
    else {
        if (first > 0)
            m_copier->fill(out, 0, m_fill, first);
        if (last < m_outputWidth - 1)
            m_copier->fill(out, last + 1, m_fill, m_outputWidth - 1 - last);
    }
    if (visible) {
        // The loop has no bounds checks: it relies on this travel being exactly the one
        // axisColumns solved for, so the two formulas must change together. The products need 64
        // bits.
        int64_t travelX = int64_t(m_stepX) * first;
        int64_t travelY = int64_t(m_stepY) * first;
        const int64_t startX = start.x;
        const int64_t startY = start.y;
        DirectTileContextImp& source = *m_context;
        for (int k = first; k <= last; ++k, travelX += m_stepX, travelY += m_stepY) {
            const int x = int(startX + m_directionX * (travelX >> 16));
            const int y = int(startY + m_directionY * (travelY >> 16));
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: column 10 goes to byte 1 with mask 0x20.
                if (source.get1(x, y))
                    out[k >> 3] = uint8_t(out[k >> 3] | (0x80 >> (k & 7)));
                break;
            case 8:
                out[k] = source.get8(x, y);
                break;
            case 16: {
                const uint16_t v = source.get16(x, y);
                std::memcpy(out + size_t(k) * 2, &v, 2);
                break;
            }
            case 32: {
                const uint32_t v = source.get32(x, y);
                std::memcpy(out + size_t(k) * 4, &v, 4);
                break;
            }
            default: {
                const uint64_t v = source.get64(x, y);
                std::memcpy(out + size_t(k) * 8, &v, 8);
                break;
            }
            }
        }
    }
    ++m_rowsDone;
}

int NearestNeighborRotate::rowsRemaining()
{
    return m_outputHeight - m_rowsDone;
}

Size NearestNeighborRotate::size()
{
    return Size(m_outputWidth, m_outputHeight);
}

const DataModel* NearestNeighborRotate::dataModel()
{
    // Null when the constructor returned before the tiled image was made.
    return m_image ? m_image->dataModel() : nullptr;
}

bool NearestNeighborRotate::hasSpans()
{
    return false;
}

bool NearestNeighborRotate::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_outputWidth;
    return false;
}

void NearestNeighborRotate::reset() {}

int NearestNeighborRotate::numSpans()
{
    return 1;
}

int NearestNeighborRotate::bytesPerRow()
{
    return m_bytesPerRow;
}

bool NearestNeighborRotate::isValid()
{
    return m_valid;
}

}  // namespace Pixa
