#include "formats/geospatial/mrsid/mrsid_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_image.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// A strip holds about this many bytes, and at least kMinimumStripRows rows.
constexpr int64_t kStripBytes = 1048576;
constexpr int32_t kMinimumStripRows = 5;

}  // namespace

MrSidRowIteratorUC::MrSidRowIteratorUC(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator, int32_t height,
                                       int32_t width, int32_t bitsPerPixel)
    : PixaFormats::SubSamplingRegionRowIterator(height, width), m_navigator(std::move(navigator)), m_bitsPerPixel(bitsPerPixel)
{
}

MrSidRowIteratorUC::~MrSidRowIteratorUC() = default;

int MrSidRowIteratorUC::bytesPerRow()
{
    return int(int64_t(rowLength()) * m_bitsPerPixel / 8);
}

int64_t MrSidRowIteratorUC::stripRowBytes() const
{
    return int64_t(m_stripWidth) * m_bitsPerPixel / 8;
}

int MrSidRowIteratorUC::numRows()
{
    return subSampled() ? m_sampledHeight : PixaFormats::SubSamplingRegionRowIterator::numRows();
}

int MrSidRowIteratorUC::rowLength()
{
    return subSampled() ? m_sampledWidth : PixaFormats::SubSamplingRegionRowIterator::rowLength();
}

void MrSidRowIteratorUC::setSubSampling(const Pixa::Size& outputSize)
{
    m_sampledWidth = outputSize.width;
    m_sampledHeight = outputSize.height;
    m_subSampling = true;
}

void MrSidRowIteratorUC::clearSubSampling()
{
    m_subSampling = false;
}

void MrSidRowIteratorUC::start()
{
    PixaFormats::SubSamplingRegionRowIterator::start();
    if (subSampled()) {
        // The level whose reduction matches the rows asked for; another reduction keeps
        // the level of the last start.
        const int32_t ratio = (m_endRow - m_startRow + 1) / m_sampledHeight;
        const int32_t coarsest = m_navigator->getImage().getNumLevels();
        for (int32_t i = 0; i <= coarsest && i < 31; ++i)
            if (ratio == (int32_t(1) << i)) {
                m_level = i;
                break;
            }
    } else {
        m_level = 0;
    }
    // A level the file cannot give fails every row: a strip of another level would show
    // other pixels.
    m_levelSet = false;
    try {
        m_navigator->setLevel(m_level);
        m_levelSet = true;
    } catch (const Nimbrel::Exception&) {
    }
    m_scale = int32_t(1) << m_level;
    m_decodeRow = subSampled() ? m_startRow / m_scale : m_startRow;
    m_stripWidth = rowLength();
    m_outputRows = numRows();
    // About a megabyte of rows, at least five, but never rows the iterator does not
    // deliver: a region or reduction of fewer rows (or of none, or a row of no bytes) is
    // not given a strip of five rows of a width only the header claims.
    const int64_t rowBytes = stripRowBytes();
    const int64_t height = rowBytes > 0 ? std::min<int64_t>(std::max(kStripBytes / rowBytes, int64_t(kMinimumStripRows)),
                                                            std::max<int32_t>(m_outputRows, 0))
                                        : 0;
    m_stripHeight = int32_t(height);
    m_strip.assign(size_t(height > 0 ? rowBytes : 0) * size_t(height), 0xFF);
    m_rowInStrip = 0;
    m_delivered = 0;
    m_decodeNeeded = true;
}

void MrSidRowIteratorUC::decodeStrip()
{
    m_rowInStrip = 0;
    m_decodeNeeded = false;
    m_stripDecoded = false;
    try {
        m_navigator->moveTo(m_startColumn / m_scale, m_decodeRow, Nimbrel::kUpperLeft);
        m_navigator->resize(m_stripWidth, m_stripHeight, Nimbrel::kUpperLeft);
        const bool gray = m_bitsPerPixel == 8;
        Nimbrel::PixelProperties properties(0, Nimbrel::ColorSpace(gray ? Nimbrel::kGrayscale : Nimbrel::kRGB),
                                            Nimbrel::kUint8);
        properties.setNumSamples(gray ? 1 : 4);
        Nimbrel::SceneBuffer scene(properties, m_strip.data());
        m_navigator->readScene(scene);
        m_stripDecoded = true;
    } catch (const Nimbrel::Exception&) {
    } catch (const std::exception&) {
        // The kit's failures stay inside the codec: its rows fail as the codec's own.
    }
}

void MrSidRowIteratorUC::readRow(Pixa::DataBuffer& row)
{
    // No buffer, no rows to deliver, a row past them, or a level or strip the kit could
    // not decode: the read fails rather than show paper for the file's pixels.
    if (!row.data() || row.numBytes() <= 0 || m_strip.empty() || !m_levelSet || m_delivered >= m_outputRows)
        PixaFormats::throwCorruptImage();
    if (m_decodeNeeded)
        decodeStrip();
    if (!m_stripDecoded)
        PixaFormats::throwCorruptImage();
    const int64_t rowBytes = stripRowBytes();
    const int64_t bytes = std::min<int64_t>(rowBytes, row.numBytes());
    std::memcpy(row.data(), m_strip.data() + size_t(m_rowInStrip) * size_t(rowBytes), size_t(bytes));
}

bool MrSidRowIteratorUC::nextRow()
{
    PixaFormats::SubSamplingRegionRowIterator::nextRow();
    ++m_decodeRow;
    ++m_delivered;
    if (++m_rowInStrip >= m_stripHeight)
        m_decodeNeeded = true;
    return true;
}

void MrSidRowIteratorUC::finish()
{
    m_strip.clear();
    m_strip.shrink_to_fit();
}

MrSidRowIteratorUC_8_8::MrSidRowIteratorUC_8_8(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator, int32_t height,
                                               int32_t width)
    : MrSidRowIteratorUC(std::move(navigator), height, width, 8)
{
}

MrSidRowIteratorUC_8_8::~MrSidRowIteratorUC_8_8() = default;

MrSidRowIteratorUC_32_32::MrSidRowIteratorUC_32_32(std::unique_ptr<Nimbrel::MrSIDNavigator> navigator,
                                                   int32_t height, int32_t width)
    : MrSidRowIteratorUC(std::move(navigator), height, width, 32)
{
}

MrSidRowIteratorUC_32_32::~MrSidRowIteratorUC_32_32() = default;
