#include "imaging/painter/streamed_sampling_p.h"

#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/painter/axis_aligned_sampling_p.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace Pixa {
namespace {

constexpr int64_t kBandBytes = int64_t(64) << 20;

// Where an output pixel's source pixel is.
struct Source {
    int x, y;
};

// The rows of one output row that land inside the image, [first, end), walked from the
// end whose source row comes first; the source row along the walk never falls, as x and
// y are monotonic in the output column.
struct Walk {
    int first = 0, end = 0;
    int step = 1;
    int at = 0;  // the next output column to sample
    int next = -1;  // the next output row in the same bucket
};

class StreamedSamples final : public RowProviderInterface {
public:
    StreamedSamples(TiledImage& image, std::unique_ptr<Image> kept, const Size& outputSize, const Matrix2d& back,
                    const ImagePixel& clear, int rowBytes, int bandRows)
        : m_kept(std::move(kept)),
          m_image(image),
          m_size(outputSize),
          m_back(back),
          m_clear(clear),
          m_rowBytes(rowBytes),
          m_bandRows(bandRows),
          m_type(image.basicPixelType()),
          m_bytes(DataModelAttributes::bitsPerPixel(m_type) / 8),
          m_model(image.dataModel()->clone()),
          m_copier(PixelCopier::construct(m_type, false, nullptr))
    {
        m_band.resize(size_t(rowBytes) * size_t(bandRows));
        m_walks.resize(size_t(bandRows));
    }

    void getNextRow(DataBuffer& row) override
    {
        if (m_next >= m_size.height)
            return;
        if (m_next < m_bandTop || m_next >= m_bandTop + m_bandRows)
            sampleBand(m_next);
        std::memcpy(row.data(), m_band.data() + size_t(m_next - m_bandTop) * size_t(m_rowBytes),
                    size_t(std::min(m_rowBytes, row.numBytes())));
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
    void reset() override { m_next = 0; }
    int numSpans() override { return 1; }
    int bytesPerRow() override { return m_rowBytes; }
    bool isValid() override { return m_model && m_copier; }

    // The first band, made at once so that a file that cannot be read fails the draw.
    void start() { sampleBand(0); }

private:
    Source sourceOf(int i, int j) const
    {
        Point2d p(i, j);
        p.transformBy(m_back);
        return {truncatedInt(p.x + 0.5), truncatedInt(p.y + 0.5)};
    }
    bool inside(const Source& s) const { return s.x >= 0 && s.y >= 0 && s.x < m_source.width && s.y < m_source.height; }

    void put(unsigned char* out, int i, const unsigned char* line, int x) const
    {
        if (m_bytes == 0) {
            const unsigned char bit = static_cast<unsigned char>(0x80 >> (i & 7));
            if ((line[x >> 3] >> (7 - (x & 7))) & 1)
                out[i >> 3] = static_cast<unsigned char>(out[i >> 3] | bit);
            else
                out[i >> 3] = static_cast<unsigned char>(out[i >> 3] & ~bit);
            return;
        }
        std::memcpy(out + size_t(i) * size_t(m_bytes), line + size_t(x) * size_t(m_bytes), size_t(m_bytes));
    }

    // Output rows from top on: clear first, then one pass over the source rows they reach.
    void sampleBand(int top)
    {
        m_source = m_image.size();
        m_bandTop = top;
        const int rows = std::min(m_bandRows, m_size.height - top);
        Source low{INT_MAX, INT_MAX}, high{INT_MIN, INT_MIN};
        for (int r = 0; r < rows; ++r) {
            unsigned char* out = m_band.data() + size_t(r) * size_t(m_rowBytes);
            std::memset(out, 0, size_t(m_rowBytes));
            m_copier->fill(out, 0, m_clear, m_size.width);
            Walk& walk = m_walks[size_t(r)];
            walk = Walk{};
            int i = 0;
            while (i < m_size.width && !inside(sourceOf(i, top + r)))
                ++i;
            walk.first = i;
            while (i < m_size.width && inside(sourceOf(i, top + r)))
                ++i;
            walk.end = i;
            if (walk.first == walk.end)
                continue;
            const Source a = sourceOf(walk.first, top + r), b = sourceOf(walk.end - 1, top + r);
            walk.step = b.y >= a.y ? 1 : -1;
            walk.at = walk.step > 0 ? walk.first : walk.end - 1;
            low = {std::min({low.x, a.x, b.x}), std::min({low.y, a.y, b.y})};
            high = {std::max({high.x, a.x, b.x}), std::max({high.y, a.y, b.y})};
        }
        if (low.y > high.y)
            return;
        // Each output row waits in the bucket of the source row its walk needs next.
        const int depth = high.y - low.y + 1;
        std::vector<int> heads(size_t(depth), -1);
        auto wait = [&](int r, int y) {
            m_walks[size_t(r)].next = heads[size_t(y - low.y)];
            heads[size_t(y - low.y)] = r;
        };
        for (int r = rows - 1; r >= 0; --r)
            if (m_walks[size_t(r)].first < m_walks[size_t(r)].end)
                wait(r, sourceOf(m_walks[size_t(r)].at, top + r).y);

        // Bits are read from a byte's first column on, which decoders copy whole.
        if (m_bytes == 0)
            low.x -= low.x % 8;
        const std::unique_ptr<RowProviderInterface> lines(
            m_image.readRegionFromFile(Size(high.x - low.x + 1, depth), Offset(low.x, low.y)));
        if (!lines)
            throwPixa<FileIOException>("sampleFileRows", kTileReadFailed);
        DataBuffer line(lines->bytesPerRow());
        for (int y = low.y; y <= high.y; ++y) {
            lines->getNextRow(line);
            int r = heads[size_t(y - low.y)];
            while (r >= 0) {
                Walk& walk = m_walks[size_t(r)];
                const int later = walk.next;
                unsigned char* out = m_band.data() + size_t(r) * size_t(m_rowBytes);
                for (; walk.at >= walk.first && walk.at < walk.end; walk.at += walk.step) {
                    const Source s = sourceOf(walk.at, top + r);
                    if (s.y != y) {
                        // Later rows only, as the walk runs; a row already gone ends it.
                        if (s.y > y && s.y <= high.y)
                            wait(r, s.y);
                        break;
                    }
                    if (s.x >= low.x && s.x <= high.x)
                        put(out, walk.at, line.data(), s.x - low.x);
                }
                r = later;
            }
        }
    }

    std::unique_ptr<Image> m_kept;
    TiledImage& m_image;
    Size m_size;
    Matrix2d m_back;
    ImagePixel m_clear;
    int m_rowBytes, m_bandRows;
    DataModelAttributes::PixelType m_type;
    int m_bytes;  // 0 for bits
    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<PixelCopier> m_copier;
    std::vector<unsigned char> m_band;
    std::vector<Walk> m_walks;
    Size m_source;
    int m_bandTop = 0;
    int m_next = 0;
};

}  // namespace

RowProviderInterface* sampleFileRows(Image& image, const Size& outputSize, const Matrix2d& back,
                                     const ImagePixel& clear)
{
    auto* tiled = dynamic_cast<TiledImage*>(Image::rep(image));
    if (!tiled || !tiled->readsFromFile() || back.m[2][0] != 0 || back.m[2][1] != 0 || back.m[2][2] != 1)
        return nullptr;
    // A file whose tiles are read one by one serves the tiles a sampling reaches and no
    // more.
    PagingSystemInterface* paging = nullptr;
    PageHandle handle = 0;
    tiled->storage(paging, handle);
    if (paging == static_cast<PagingSystemInterface*>(requiredImagingServices().directReadPagingSystem()))
        return nullptr;
    const DataModelAttributes::PixelType type = tiled->basicPixelType();
    if (type < DataModelAttributes::kOneBit || type > DataModelAttributes::kSixtyFourBit)
        return nullptr;
    const int rowBytes = DataModelAttributes::bytesPerRow(outputSize.width, type);
    if (rowBytes <= 0 || outputSize.height < 1)
        return nullptr;
    const int bandRows = int(std::clamp<int64_t>(kBandBytes / rowBytes, 1, outputSize.height));
    // Bands after the first are made as their rows are asked for, from a copy of the
    // image that keeps its file whatever becomes of the caller's.
    std::unique_ptr<Image> kept;
    if (bandRows < outputSize.height) {
        kept = std::make_unique<Image>(image);
        tiled = dynamic_cast<TiledImage*>(Image::rep(*kept));
        if (!tiled || !tiled->readsFromFile())
            return nullptr;
    }
    auto rows = std::make_unique<StreamedSamples>(*tiled, std::move(kept), outputSize, back, clear, rowBytes,
                                                  bandRows);
    if (!rows->isValid())
        return nullptr;
    rows->start();
    return rows.release();
}

}  // namespace Pixa
