#include "imaging/core/image/tiled_image_decomposers_p.h"

#include "imaging/core/image/image_session_p.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"

#include <algorithm>

namespace Pixa {

TiledImageDecomposer::TiledImageDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                           int lineOrder, bool transparent, ImagePixel key, bool columns,
                                           bool backwards)
    : m_image(image),
      m_source(source),
      m_layout(*image, columns, backwards, offset, source->size().width, source->size().height),
      m_splitter(RowSplitter::create(image->basicPixelType(), lineOrder, transparent, key)),
      m_pageOffsets(size_t(m_layout.tilesPerBand)),
      m_tileEntries(size_t(m_layout.tilesPerBand))
{
    JobManager* manager = imageSession().jobManager();
    setJobManager(manager);
    manager->addJob(this);
}

TiledImageDecomposer::~TiledImageDecomposer() = default;

int TiledImageDecomposer::bytesPerUnit()
{
    return m_image->bytesPerTile();
}

void TiledImageDecomposer::getUnitCounts(int counts[2])
{
    counts[0] = m_layout.bandCount();
    counts[1] = m_layout.tilesPerBand;
}

void TiledImageDecomposer::getPosition(int& done, int& total)
{
    done = m_rowsDone;
    total = m_layout.acrossLength;
}

void TiledImageDecomposer::splitRow(const unsigned char* row, int line, unsigned char* buffers, int first,
                                    int count)
{
    const size_t tileBytes = size_t(m_image->bytesPerTile());
    const int inTile = m_layout.lineInTile(line);
    // Row bands write into the tile line; column bands down the tile column.
    const size_t lineOffset = m_layout.columns ? 0 : size_t(inTile) * size_t(m_image->bytesPerTileRow());
    m_splitter->setSource(row, m_layout.alongLength);
    m_splitter->setDestinationLine(m_image->tileWidth(), inTile);
    int sourcePosition = 0;
    for (int k = 0; k < first; ++k)
        sourcePosition += m_layout.pieceEnd(k) - m_layout.pieceStart(k);
    for (int k = first; k < first + count; ++k) {
        const int start = m_layout.pieceStart(k);
        const int pixels = m_layout.pieceEnd(k) - start;
        m_splitter->split(buffers + tileBytes * size_t(k - first) + lineOffset, start, sourcePosition, pixels);
        sourcePosition += pixels;
    }
}

void TiledImageDecomposer::storeTiles(int band, int first, int count, const unsigned char* buffers)
{
    if (!m_layout.columns) {
        m_image->writeTiles(m_layout.tileKey(band, first), count, buffers);
        return;
    }
    // The tiles of a tile column are not neighbours in a tile row: one store each.
    for (int i = 0; i < count; ++i)
        m_image->writeTile(m_layout.tileKey(band, first + i), buffers + size_t(m_image->bytesPerTile()) * size_t(i));
}

void TiledImageDecomposer::decompose()
{
    if (!m_splitter)
        return;
    DataBuffer row(m_source->bytesPerRow());
    const int perBand = m_layout.tilesPerBand;
    auto rowsLeftInBand = [&](int band) {
        return m_rowsDone < m_layout.acrossLength && m_source->rowsRemaining() > 0 &&
               m_layout.bandOf(m_layout.lineAt(m_rowsDone)) == band;
    };
    while (m_rowsDone < m_layout.acrossLength && m_source->rowsRemaining() > 0) {
        const int band = m_layout.bandOf(m_layout.lineAt(m_rowsDone));
        const JobGrant& grant = acquireMemory();
        if (grant.units >= perBand) {
            loadTileBand(*m_image, m_layout, band, 0, perBand, grant.address, m_tileEntries.data(),
                         m_pageOffsets.data());
            for (; rowsLeftInBand(band); ++m_rowsDone) {
                m_source->getNextRow(row);
                splitRow(row.data(), m_layout.lineAt(m_rowsDone), grant.address, 0, perBand);
            }
            storeTiles(band, 0, perBand, grant.address);
        } else {
            const int group = std::max(grant.units, 1);
            for (; rowsLeftInBand(band); ++m_rowsDone) {
                m_source->getNextRow(row);
                for (int first = 0; first < perBand; first += group) {
                    const int count = std::min(group, perBand - first);
                    loadTileBand(*m_image, m_layout, band, first, count, grant.address, m_tileEntries.data(),
                                 m_pageOffsets.data());
                    splitRow(row.data(), m_layout.lineAt(m_rowsDone), grant.address, first, count);
                    storeTiles(band, first, count, grant.address);
                }
            }
        }
        releaseMemory();
    }
}

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source,
                                                               const Offset& offset, int lineOrder,
                                                               bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, lineOrder, transparent, key, false, false)
{
}

TiledImageBottomUpRowDecomposer::TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* source,
                                                                 const Offset& offset, int lineOrder,
                                                                 bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, lineOrder, transparent, key, false, true)
{
}

TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* source,
                                                                         const Offset& offset, int lineOrder,
                                                                         bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, lineOrder, transparent, key, true, false)
{
}

TiledImageRightLeftColumnDecomposer::TiledImageRightLeftColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* source,
                                                                         const Offset& offset, int lineOrder,
                                                                         bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, lineOrder, transparent, key, true, true)
{
}

}  // namespace Pixa
