/*
 * Turns stored subblocks into subband samples, either as rows or as rectangles. A row request is
 * answered from whole predecoded subbands when they exist, and otherwise by a row cache that is
 * built on first use and handed this object as its source of samples. Rectangle requests are split
 * along the subblock grid, and each subblock is read from the plane store, decoded, and written
 * directly or through a scratch block. The component list is passed on when a cache is built, so
 * it has to be set before the first row request or predecodeAll.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_cache.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

// The info and the store are held by reference and the callbacks by pointer, so they must outlive
// this object or, for the callbacks, be replaced. The component count is copied here and later
// sizes every per-component array.
DecodeBase::DecodeBase(const Mg3ImageInfo& info, Mg3PlaneStoreClient& store,
                       Mg3ProgressCallback* progress, Mg3InterruptCallback* interrupt)
    : m_info(info), m_components(info.numComponents), m_progress(progress),
      m_interrupt(interrupt), m_store(store)
{
}

// Defined here because the header only forward-declares Mg3SubbandRowCache, and the unique_ptr
// needs the complete type to delete it.
DecodeBase::~DecodeBase() = default;

uint16_t DecodeBase::setSpectralComponents(std::vector<int32_t> list)
{
    // Only the first m_components entries are checked, so a longer list passes. With three
    // components {0, 2, 5} is accepted and {0, 2, 2} fails at i = 2. A rejected list leaves the
    // previous one in place.
    bool valid = list.size() >= m_components;
    for (std::size_t i = 1; valid && i < m_components; ++i)
        valid = list[i - 1] < list[i];
    if (!valid)
        throw Exception("DecodeBase: spectral components list invalid.");
    m_componentList = std::move(list);
    return m_components < 2 ? 1 : m_components;
}

uint16_t DecodeBase::subblockSize() const
{
    return m_info.subblockSize;
}

int32_t DecodeBase::getSubbandRows(const int32_t** rows, int32_t subband, int32_t row,
                                   int32_t firstColumn, int32_t lastColumn)
{
    const auto& bands = m_info.subbands();
    if (subband < 0)
        return Mg3Status::kOutOfRange;
    // This answers success without setting any pointer, so a caller cannot take status 0 alone as
    // proof that rows was filled.
    if (uint32_t(subband) >= bands.size())
        return 0;
    const Mg3SubbandInfo& band = bands[subband];
    if (row < 0 || firstColumn < 0 || lastColumn < firstColumn ||
        uint32_t(lastColumn) >= band.width || uint32_t(row) >= band.height)
        return Mg3Status::kOutOfRange;
    // The buffers decide, not m_predecodedFlag, which predecodeAll raises before it decodes
    // anything. After a failed predecode, requests therefore still go through the cache.
    if (m_predecoded.empty()) {
        if (!m_cache)
            m_cache = std::make_unique<Mg3SubbandRowCache>(
                m_info, m_componentList.empty() ? nullptr : m_componentList.data(), m_components);
        return m_cache->getRowPointers(*this, rows, m_components, uint32_t(subband), row, firstColumn,
                                       lastColumn);
    }
    // In width 100, row 2 and first column 5 start at sample 205. The pointers lead into
    // m_predecoded, which is not refilled once it holds data, so they last as long as this object.
    const std::size_t offset = std::size_t(row) * band.width + std::size_t(firstColumn);
    for (uint16_t c = 0; c < m_components; ++c)
        rows[c] = m_predecoded[subband][c].data() + offset;
    return 0;
}

int32_t DecodeBase::predecodeAll()
{
    m_predecodedFlag = true;
    if (!m_predecoded.empty())
        return 0;
    // A cache local to this call, so the sweep over all subbands does not go through m_cache.
    Mg3SubbandRowCache cache(m_info, m_componentList.empty() ? nullptr : m_componentList.data(),
                             m_components);
    const auto& bands = m_info.subbands();
    std::vector<std::vector<std::vector<int32_t>>> buffers(bands.size());
    std::vector<const int32_t*> rows(m_components);
    for (std::size_t s = 0; s < bands.size(); ++s) {
        const Mg3SubbandInfo& band = bands[s];
        buffers[s].assign(m_components, std::vector<int32_t>(std::size_t(band.width) * band.height));
        // The empty planes stay in the table to keep its index equal to the subband number. Going
        // on would make band.width - 1 wrap around.
        if (band.width == 0)
            continue;
        for (uint32_t y = 0; y < band.height; ++y) {
            const int32_t status = cache.getRowPointers(*this, rows.data(), m_components,
                                                        uint32_t(s), int32_t(y), 0,
                                                        int32_t(band.width - 1));
            if (status != 0)
                return status;
            // Copied row by row, since the pointers come from a cache that ends with this call.
            for (uint16_t c = 0; c < m_components; ++c)
                std::memcpy(buffers[s][c].data() + std::size_t(y) * band.width, rows[c],
                            sizeof(int32_t) * band.width);
        }
    }
    // Published only once every subband has succeeded; an early return leaves m_predecoded empty
    // and the next call starts afresh.
    m_predecoded = std::move(buffers);
    return 0;
}

int32_t DecodeBase::decodeRect(uint32_t subband, int32_t* const* planes, const Mg3DecodeRect& rect)
{
    // Packed output: the pitch equals the rectangle's width. A negative width becomes 0 instead of
    // a huge unsigned pitch, and the call below then rejects the rectangle.
    return decodeRect(subband, planes, rect, uint32_t(std::max(rect.width(), 0)), 1);
}

int32_t DecodeBase::decodeRect(uint32_t subband, int32_t* const* planes, const Mg3DecodeRect& rect,
                               uint32_t pitch, uint32_t step)
{
    const auto& bands = m_info.subbands();
    const uint32_t size = m_info.subblockSize;
    // The order matters: the subband index is checked before it is used on the table, signs before
    // the casts to unsigned, and a zero size before the divisions below.
    if (subband >= bands.size() || size == 0 || rect.firstColumn < 0 || rect.firstRow < 0 ||
        rect.lastColumn < rect.firstColumn || rect.lastRow < rect.firstRow ||
        uint32_t(rect.lastColumn) >= bands[subband].width ||
        uint32_t(rect.lastRow) >= bands[subband].height)
        return Mg3Status::kOutOfRange;
    const Mg3SubbandInfo& band = bands[subband];
    // Block indices are inclusive like the rectangle. With size 64, columns 60 to 130 touch blocks
    // 0 to 2.
    const uint32_t lastBlockRow = uint32_t(rect.lastRow) / size;
    const uint32_t lastBlockColumn = uint32_t(rect.lastColumn) / size;
    // A grid that does not reach the rectangle (its counts are 16-bit) has no subblocks
    // there to decode.
    if (lastBlockRow >= band.blocksDown || lastBlockColumn >= band.blocksAcross)
        return Mg3Status::kOutOfRange;
    const uint32_t firstBlockColumn = uint32_t(rect.firstColumn) / size;
    for (uint32_t blockRow = uint32_t(rect.firstRow) / size; blockRow <= lastBlockRow; ++blockRow) {
        // The subblocks of a row lie one after the other in every order a Planeset has:
        // the store can fetch them in one piece.
        m_store.expect(uint8_t(subband), m_info.subblockIndex(subband, blockRow, firstBlockColumn),
                       m_info.subblockIndex(subband, blockRow, lastBlockColumn));
        for (uint32_t blockColumn = firstBlockColumn; blockColumn <= lastBlockColumn; ++blockColumn) {
            // A failure stops the walk at once; samples from subblocks already decoded stay in the
            // planes.
            if (const int32_t status =
                    decodeSubblock(subband, blockRow, blockColumn, planes, rect, pitch, step);
                status != 0)
                return status;
            // Polled after each subblock, so a long rectangle can be abandoned midway; the
            // callback's nonzero value is returned unchanged.
            if (m_interrupt) {
                if (const int32_t status = m_interrupt->interrupted(); status != 0)
                    return status;
            }
        }
    }
    return 0;
}

int32_t DecodeBase::decodeSubblock(uint32_t subband, uint32_t blockRow, uint32_t blockColumn,
                                   int32_t* const* planes, const Mg3DecodeRect& rect,
                                   uint32_t pitch, uint32_t step)
{
    const uint32_t index = m_info.subblockIndex(subband, blockRow, blockColumn);
    const Mg3SubblockGeometry geometry(m_info, uint8_t(subband), index);
    // Only mode 0 goes on to decode. Modes 1 and 2 leave by exception and others by status, so
    // callers have to be ready for both.
    switch (m_info.subblockMode) {
    case 0:
        break;
    case 1:
        throw UnimplementedException("DecodeBase", 449);
    case 2:
        throw UnimplementedException("DecodeBase", 458);
    default:
        return Mg3Status::kUnsupported;
    }
    const int32_t size = m_info.subblockSize;
    // Position follows from the nominal block size, while the extent comes from the geometry,
    // which need not fill the whole grid cell.
    const int32_t left = int32_t(blockColumn) * size;
    const int32_t top = int32_t(blockRow) * size;
    const int32_t width = geometry.width;
    const int32_t height = geometry.height;
    const int32_t right = left + width - 1;
    const int32_t bottom = top + height - 1;
    // Decided before the store is read, so an empty or non-overlapping subblock costs no decoding
    // and counts as success.
    if (width == 0 || height == 0 || right < rect.firstColumn || left > rect.lastColumn ||
        bottom < rect.firstRow || top > rect.lastRow)
        return 0;

    Mg3SubblockDecoder decoder(geometry, nullptr, m_components);
    Mg3PlaneSet set(m_components, m_info.numPlanes);
    if (const int32_t status = decoder.readPlanes(m_store, set); status != 0)
        return status;

    std::vector<int32_t*> destination(m_components);
    // A subblock wholly inside the rectangle is decoded straight into the caller's planes. With
    // the rectangle starting at column 10, row 4, a block at (64, 64), step 1 and pitch 200, the
    // offset is 54 + 60 * 200 = 12054.
    if (left >= rect.firstColumn && right <= rect.lastColumn && top >= rect.firstRow &&
        bottom <= rect.lastRow) {
        const std::size_t offset = std::size_t(left - rect.firstColumn) * step +
                                   std::size_t(top - rect.firstRow) * pitch;
        for (uint16_t c = 0; c < m_components; ++c)
            destination[c] = planes[c] + offset;
        decoder.decodeInto(set, destination.data(), step, pitch);
        return 0;
    }

    // Cut by the rectangle: decode whole, keep the overlap.
    const std::size_t blockSamples = std::size_t(width) * std::size_t(height);
    // One allocation serves all components, with component c starting at c * blockSamples. The
    // copy below reads it with rows width samples apart.
    std::vector<int32_t> block(blockSamples * m_components);
    for (uint16_t c = 0; c < m_components; ++c)
        destination[c] = block.data() + c * blockSamples;
    decoder.decodeInto(set, destination.data());
    // The overlap is inclusive. Block columns 64 to 127 against rectangle columns 100 to 300 give
    // x0 = 100 and x1 = 127: reading starts 36 samples into the block row, writing at the
    // rectangle's first column.
    const int32_t x0 = std::max(left, rect.firstColumn);
    const int32_t x1 = std::min(right, rect.lastColumn);
    const int32_t y0 = std::max(top, rect.firstRow);
    const int32_t y1 = std::min(bottom, rect.lastRow);
    for (uint16_t c = 0; c < m_components; ++c) {
        for (int32_t y = y0; y <= y1; ++y) {
            const int32_t* from = destination[c] + std::size_t(y - top) * width + (x0 - left);
            int32_t* to = planes[c] + std::size_t(y - rect.firstRow) * pitch +
                          std::size_t(x0 - rect.firstColumn) * step;
            for (int32_t x = x0; x <= x1; ++x, ++from, to += step)
                *to = *from;
        }
    }
    return 0;
}

}  // namespace Nimbrel
