/*
 * Builds a frame that is only scaled or flipped by working out one source index for each output
 * column and one for each output row, then copying pixels through those two tables. The tables are
 * cut into runs that share a source tile, so the copying goes tile by tile, or row by row when the
 * image is not tiled. Pixels outside the source keep the clear colour laid down beforehand. The
 * finished block passes to a row provider that owns it; a null result leaves the caller to paint
 * another way.
 */
#include "imaging/painter/axis_aligned_sampling_p.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Pixa {
namespace {

// Larger outputs (plots) are painted into a paged image instead of one block of memory.
constexpr int64_t kMostBytes = int64_t(64) << 20;

// Rows sampled in one block, handed out top to bottom.
class SampledRows final : public RowProviderInterface {
public:
    // Takes over the pixel block and clones the model, so the rows need neither the source image
    // nor its model afterwards.
    SampledRows(std::unique_ptr<unsigned char[]> pixels, const Size& size, int rowBytes, const DataModel& model)
        : m_pixels(std::move(pixels)), m_size(size), m_rowBytes(rowBytes), m_model(model.clone())
    {
    }

    void getNextRow(DataBuffer& row) override
    {
        // Once the rows are used up, a further call leaves the caller's buffer as it was.
        if (m_next >= m_size.height)
            return;
        std::memcpy(row.data(), m_pixels.get() + size_t(m_next) * size_t(m_rowBytes), size_t(m_rowBytes));
        ++m_next;
    }
    int rowsRemaining() override { return m_size.height - m_next; }
    Size size() override { return m_size; }
    const DataModel* dataModel() override { return m_model.get(); }
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = m_size.width;
        return true;
    }
    // Does not rewind: m_next stays where it is, so each row is handed out once.
    void reset() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() override { return m_rowBytes; }
    bool isValid() override { return m_model != nullptr; }

private:
    std::unique_ptr<unsigned char[]> m_pixels;
    Size m_size;
    int32_t m_rowBytes;
    std::unique_ptr<DataModel> m_model;
    int32_t m_next = 0;
};

// The source index of each output position along one axis, -1 outside the source.
std::vector<int> sourceIndices(int count, int limit, const Matrix2d& back, bool across)
{
    std::vector<int> indices(size_t(count), -1);
    for (int k = 0; k < count; ++k) {
        Point2d p(across ? k : 0, across ? 0 : k);
        p.transformBy(back);
        // The same rounding as in drawPixelwise, so both ways of painting pick the same pixel. At
        // double size back halves positions: k = 3 gives 1.5, plus 0.5 is 2, so source index 2.
        const int s = truncatedInt((across ? p.x : p.y) + 0.5);
        if (s >= 0 && s < limit)
            indices[size_t(k)] = s;
    }
    return indices;
}

// Runs of output positions whose source positions lie in one tile along an axis: the
// tile's index and the first and end output position.
struct Run {
    int tile, begin, end;
};

// Rising and falling indices both work, so flips need no case of their own. With edge 4, the
// indices -1, 2, 3, 4, 5 give {0, 1, 3} and {1, 3, 5}.
std::vector<Run> runsOf(const std::vector<int>& indices, int edge)
{
    std::vector<Run> runs;
    for (int k = 0; k < int(indices.size()); ++k) {
        if (indices[size_t(k)] < 0)
            continue;
        const int tile = indices[size_t(k)] / edge;
        // The test on end starts a new run after skipped positions, so no run spans an index of
        // -1, which gather would turn into an offset before the line.
        if (runs.empty() || runs.back().tile != tile || runs.back().end != k)
            runs.push_back({tile, k, k + 1});
        else
            runs.back().end = k + 1;
    }
    return runs;
}

// Copies the pixels of one run; first is the source column at which line begins. The size is a
// template argument so that each memcpy has a constant length.
template <int Bytes>
void gather(unsigned char* out, const unsigned char* line, const std::vector<int>& columns, int begin, int end,
            int first)
{
    for (int i = begin; i < end; ++i)
        std::memcpy(out + size_t(i) * Bytes, line + size_t(columns[size_t(i)] - first) * Bytes, Bytes);
}

void gather(int bytes, unsigned char* out, const unsigned char* line, const std::vector<int>& columns, int begin,
            int end, int first)
{
    switch (bytes) {
    case 1: gather<1>(out, line, columns, begin, end, first); break;
    case 2: gather<2>(out, line, columns, begin, end, first); break;
    case 4: gather<4>(out, line, columns, begin, end, first); break;
    default: gather<8>(out, line, columns, begin, end, first); break;
    }
}

}  // namespace

// Converting a double beyond the int range is undefined in C++, so such values are clamped first.
// NaN becomes INT_MIN, which the index tests then take as outside the image.
int truncatedInt(double v)
{
    if (std::isnan(v) || v <= double(INT_MIN))
        return INT_MIN;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

RowProviderInterface* sampleAxisAligned(Image& image, const Size& outputSize, const Matrix2d& back,
                                        const ImagePixel& clear)
{
    // Without a turn or shear an output pixel's source column depends on its column only
    // and its source row on its row only: the terms dropped are exact zeros.
    if (back.m[0][1] != 0 || back.m[1][0] != 0 || back.m[2][0] != 0 || back.m[2][1] != 0 || back.m[2][2] != 1)
        return nullptr;
    ImageRep* rep = Image::rep(image);
    const DataModel* model = rep ? rep->dataModel() : nullptr;
    if (!model)
        return nullptr;
    const DataModelAttributes::PixelType type = model->basicPixelType();
    if (type < DataModelAttributes::kEightBit || type > DataModelAttributes::kSixtyFourBit)
        return nullptr;
    const int bytes = DataModelAttributes::bitsPerPixel(type) / 8;
    const int rowBytes = DataModelAttributes::bytesPerRow(outputSize.width, type);
    // The product is taken in 64 bits, as it can overflow an int. Rows of 32768 bytes pass up to a
    // height of 2048.
    if (rowBytes <= 0 || int64_t(rowBytes) * outputSize.height > kMostBytes)
        return nullptr;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow)
                                                unsigned char[size_t(rowBytes) * size_t(outputSize.height)]);
    std::unique_ptr<PixelCopier> copier = PixelCopier::construct(type, false, nullptr);
    if (!pixels || !copier)
        return nullptr;

    const Size size = rep->size();
    const std::vector<int> columns = sourceIndices(outputSize.width, size.width, back, true);
    const std::vector<int> rows = sourceIndices(outputSize.height, size.height, back, false);
    const bool allInside = std::find(columns.begin(), columns.end(), -1) == columns.end();
    const size_t pixelBytes = size_t(outputSize.width) * size_t(bytes);
    for (int j = 0; j < outputSize.height; ++j) {
        unsigned char* out = pixels.get() + size_t(j) * size_t(rowBytes);
        // The block comes uninitialised from new, so the padding after the last pixel is zeroed
        // here.
        std::memset(out + pixelBytes, 0, size_t(rowBytes) - pixelBytes);
        // Rows whose every pixel will be gathered skip the fill; the others need it, because
        // gather writes only positions with a source index.
        if (!allInside || rows[size_t(j)] < 0)
            copier->fill(out, 0, clear, outputSize.width);
    }
    const std::unique_ptr<ImageContext> read(image.createContext(kReadOnlyAccess, 4));
    if (!read)
        return nullptr;
    read->setOutOfBoundsThrow(false);
    read->setOutOfBoundsPixel(clear);
    // Tile by tile, each read once: the output rows and columns that a tile serves are
    // runs, as the sampling keeps the order of rows and of columns.
    const auto* tiled = dynamic_cast<const TiledImage*>(rep);
    // An untiled image counts as one tile of its full size. The lower bound of 1 keeps runsOf from
    // dividing by zero.
    const int tileWidth = tiled ? std::max(tiled->tileWidth(), 1) : std::max(size.width, 1);
    const int tileHeight = tiled ? std::max(tiled->tileHeight(), 1) : std::max(size.height, 1);
    const std::vector<Run> down = runsOf(rows, tileHeight);
    const std::vector<Run> across = runsOf(columns, tileWidth);
    if (!tiled) {
        std::vector<unsigned char> line(size_t(size.width) * size_t(bytes));
        for (const Run& r : down)
            for (int j = r.begin; j < r.end; ++j) {
                // Output rows with no source row are in no run, so they keep their fill and read
                // nothing.
                read->getRow(rows[size_t(j)], 0, size.width, line.data());
                for (const Run& c : across)
                    gather(bytes, pixels.get() + size_t(j) * size_t(rowBytes), line.data(), columns, c.begin, c.end,
                           0);
            }
        return new SampledRows(std::move(pixels), outputSize, rowBytes, *model);
    }
    const size_t lineBytes = size_t(tiled->bytesPerTileRow());
    for (const Run& r : down)
        for (const Run& c : across) {
            void* data = nullptr;
            read->getTile(r.tile, c.tile, data);
            const auto* tile = static_cast<const unsigned char*>(data);
            for (int j = r.begin; j < r.end; ++j)
                gather(bytes, pixels.get() + size_t(j) * size_t(rowBytes),
                       tile + size_t(rows[size_t(j)] - r.tile * tileHeight) * lineBytes, columns, c.begin, c.end,
                       c.tile * tileWidth);
            // Released only after the run's last row, since gather reads straight from the tile's
            // memory.
            read->releaseTile();
        }
    return new SampledRows(std::move(pixels), outputSize, rowBytes, *model);
}

}  // namespace Pixa
