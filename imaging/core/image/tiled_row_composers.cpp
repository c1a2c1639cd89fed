#include "imaging/core/image/tiled_row_composers_p.h"

#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/column_blocks_p.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {

TiledRowComposer::TiledRowComposer(TiledImage* image, const Size& size, const Offset& offset, int lineOrder,
                                   bool columns, bool backwards)
    : m_image(image),
      m_layout(*image, columns, backwards, offset, columns ? size.height : size.width,
               columns ? size.width : size.height),
      m_stitcher(RowStitcher::create(image->basicPixelType(), lineOrder, false, nullptr)),
      m_bytesPerRow(DataModelAttributes::bytesPerRow(m_layout.alongLength, image->basicPixelType())),
      m_aheadStride(m_bytesPerRow + 64),
      m_pageOffsets(size_t(m_layout.tilesPerBand)),
      m_tileEntries(size_t(m_layout.tilesPerBand)),
      m_lineOrder(lineOrder),
      m_columnBlock(columnBlockKernel(image->basicPixelType()))
{
    m_columnStitcher = dynamic_cast<ColumnStitcher*>(m_stitcher.get());
    m_pixelCopier = PixelCopier::construct(image->basicPixelType(), false, nullptr);
    if (m_columnStitcher)
        m_pairBuffer.setSize(m_bytesPerRow);
}

TiledRowComposer::~TiledRowComposer()
{
    releaseGrant();
}

void TiledRowComposer::attachJob()
{
    if (m_attached)
        return;
    m_attached = true;
    JobManager* manager = requiredImagingServices().jobManager();
    setJobManager(manager);
    manager->addJob(this);
}

void TiledRowComposer::releaseGrant()
{
    if (!m_grant)
        return;
    releaseMemory();
    m_grant = nullptr;
    m_loadedBand = -1;
    m_aheadCount = 0;
}

// One row on; the grant goes back at the end of a band and after the last row.
void TiledRowComposer::advance()
{
    const int band = m_layout.bandOf(m_layout.lineAt(m_rowsDone));
    ++m_rowsDone;
    if (m_rowsDone == m_layout.acrossLength || m_layout.bandOf(m_layout.lineAt(m_rowsDone)) != band)
        releaseGrant();
}

void TiledRowComposer::pairNeighbour(int line)
{
    if (!m_columnStitcher || rowsRemaining() < 2)
        return;
    const int inTile = m_layout.lineInTile(line);
    const bool sameTile = m_layout.backwards ? inTile >= 1 : inTile < m_layout.tileAcross - 1;
    if (!sameTile)
        return;
    const int direction = m_layout.backwards ? -1 : 1;
    m_columnStitcher->setPairDestination(m_pairBuffer.data(), direction);
    m_pairedLine = line + direction;
}

void TiledRowComposer::stitchPieces(RowStitcher& stitcher, const unsigned char* buffers, int first, int count)
{
    stitchPieces(stitcher, buffers, first, count, size_t(m_image->bytesPerTile()));
}

void TiledRowComposer::stitchPieces(RowStitcher& stitcher, const unsigned char* buffers, int first, int count,
                                    size_t bufferBytes)
{
    for (int k = first; k < first + count; ++k) {
        const int start = m_layout.pieceStart(k);
        stitcher.stitch(buffers + bufferBytes * size_t(k - first), start, m_layout.pieceEnd(k) - start);
    }
}

// Less memory than a band, rows: the grant holds the lines of every tile of the band that
// the band's next rows cross, for as many rows as it has room. Those lines are read from
// the paging volume without the rest of the tiles, in one batch, and each row is stitched
// from them into the caller's buffer when it is asked for: the band is read once in all,
// not once for every few rows, and its bytes are copied no more often than when the band
// is held whole. Tiles whose paging system reads only whole tiles are visited by groups
// instead.
bool TiledRowComposer::readAheadLines(int line)
{
    if (m_grant->units < 1)
        return false;
    const size_t grantBytes = size_t(m_grant->units) * size_t(m_image->bytesPerTile());
    const size_t rowLines = size_t(m_layout.tilesPerBand) * size_t(m_image->bytesPerTileRow());
    const int ahead = int(std::min<size_t>(size_t(rowsLeftInBand(line)), grantBytes / rowLines));
    if (ahead < 1)
        return false;
    const int inTile = m_layout.lineInTile(line);
    const int low = m_layout.backwards ? inTile - ahead + 1 : inTile;
    if (!readTileLines(*m_image, m_layout, m_layout.bandOf(line), low, ahead, m_grant->address, m_tileEntries.data(),
                       m_pageOffsets.data()))
        return false;
    m_aheadRows = m_grant->address;
    m_aheadAsLines = true;
    m_aheadLow = low;
    m_aheadFirst = m_rowsDone;
    m_aheadCount = ahead;
    return true;
}

void TiledRowComposer::stitchFromAheadLines(int line)
{
    const int lineBytes = m_image->bytesPerTileRow();
    m_stitcher->setSourceLine(lineBytes, m_layout.lineInTile(line) - m_aheadLow);
    stitchPieces(*m_stitcher, m_aheadRows, 0, m_layout.tilesPerBand, size_t(lineBytes) * size_t(m_aheadCount));
}

void TiledRowComposer::getNextRow(DataBuffer& row)
{
    if (!m_stitcher)
        return;
    m_stitcher->setDestination(row.data(), 0, m_layout.alongLength);
    if (m_rowsDone == m_layout.acrossLength)
        return;
    attachJob();
    const int line = m_layout.lineAt(m_rowsDone);
    if (line == m_pairedLine) {
        m_pixelCopier->copy(row.data(), 0, m_pairBuffer.data(), 0, m_layout.alongLength);
        advance();
        return;
    }
    if (m_aheadCount > 0 && m_rowsDone >= m_aheadFirst && m_rowsDone < m_aheadFirst + m_aheadCount) {
        if (m_aheadAsLines)
            stitchFromAheadLines(line);
        else
            m_pixelCopier->copy(row.data(), 0,
                                m_aheadRows + size_t(m_rowsDone - m_aheadFirst) * size_t(m_aheadStride), 0,
                                m_layout.alongLength);
        advance();
        return;
    }
    m_stitcher->setSourceLine(m_image->bytesPerTileRow(), m_layout.lineInTile(line));

    if (!m_grant)
        m_grant = &acquireMemory();
    const int band = m_layout.bandOf(line);
    const int perBand = m_layout.tilesPerBand;
    if (m_grant->units >= perBand) {
        if (m_loadedBand != band) {
            loadTileBand(*m_image, m_layout, band, 0, perBand, m_grant->address, m_tileEntries.data(),
                         m_pageOffsets.data());
            m_loadedBand = band;
        }
        const int ahead = m_layout.columns ? columnsAhead(line) : 1;
        if (ahead >= 2) {
            stitchAhead(m_columnRows.get(), ahead, band, perBand, true);
            m_pixelCopier->copy(row.data(), 0, m_columnRows.get(), 0, m_layout.alongLength);
        } else {
            pairNeighbour(line);
            stitchPieces(*m_stitcher, m_grant->address, 0, perBand);
        }
    } else if (!m_layout.columns && readAheadLines(line)) {
        stitchFromAheadLines(line);
    } else {
        stitchFromGroups(row, line);
    }
    advance();
}

int TiledRowComposer::rowsLeftInBand(int line) const
{
    const int band = m_layout.bandOf(line);
    const int inBand = m_layout.backwards ? line - band * m_layout.tileAcross + 1
                                          : (band + 1) * m_layout.tileAcross - line;
    return std::min(inBand, m_layout.acrossLength - m_rowsDone);
}

// An eighth of the grant (a tile at least) holds tiles, the rest the rows stitched ahead,
// so that the band is visited once for every few rows instead of once for every row: the
// visits, each reading every tile of the band, are what cost, and fewer tiles at a time
// only cost more, smaller reads of the same bytes. With too little memory for two rows
// ahead every row visits the band, one grant of tiles at a time.
void TiledRowComposer::stitchFromGroups(DataBuffer& row, int line)
{
    const int band = m_layout.bandOf(line);
    const int perBand = m_layout.tilesPerBand;
    const int units = std::max(m_grant->units, 1);
    const size_t tileBytes = size_t(m_image->bytesPerTile());
    int group = units;
    int ahead = 1;
    if (units >= 2) {
        const int tileUnits = std::max(1, units / 8);
        const size_t rowRoom = size_t(units - tileUnits) * tileBytes;
        ahead = int(std::min<size_t>(size_t(rowsLeftInBand(line)), rowRoom / size_t(m_aheadStride)));
        if (ahead >= 2)
            group = tileUnits;
        else
            ahead = 1;
    }
    if (ahead == 1) {
        pairNeighbour(line);
        for (int first = 0; first < perBand; first += group) {
            const int count = std::min(group, perBand - first);
            loadTileBand(*m_image, m_layout, band, first, count, m_grant->address, m_tileEntries.data(),
                         m_pageOffsets.data());
            stitchPieces(*m_stitcher, m_grant->address, first, count);
        }
        releaseGrant();
        return;
    }
    stitchAhead(m_grant->address + size_t(group) * tileBytes, ahead, band, group, false);
    m_pixelCopier->copy(row.data(), 0, m_aheadRows, 0, m_layout.alongLength);
}

// A column crosses every tile of its band at one pixel a line, so a column alone would
// fetch a whole cache line for each pixel it takes. Columns side by side are stitched
// together, tile by tile, while the tile is still in the cache: up to a cache line of
// 32-bit pixels, and no more memory than a quarter of the band.
int TiledRowComposer::columnsAhead(int line)
{
    const int64_t bandBytes = int64_t(m_layout.tilesPerBand) * m_image->bytesPerTile();
    const int64_t fit = bandBytes / 4 / m_aheadStride;
    const int ahead = int(std::min<int64_t>({kMostColumnsAhead, fit, rowsLeftInBand(line)}));
    if (ahead >= 2 && !m_columnRows)
        m_columnRows =
            std::make_unique_for_overwrite<unsigned char[]>(size_t(kMostColumnsAhead) * size_t(m_aheadStride));
    return ahead;
}

// Hands every tile piece of the band to stitch, tile by tile: the band's tiles are visited
// in groups of group tiles, each loaded into the grant unless the whole band is held
// there already.
template <class Stitch>
void TiledRowComposer::visitTiles(int band, int group, bool bandHeld, Stitch stitch)
{
    const int perBand = m_layout.tilesPerBand;
    const size_t tileBytes = size_t(m_image->bytesPerTile());
    for (int first = 0; first < perBand; first += group) {
        const int count = std::min(group, perBand - first);
        if (!bandHeld)
            loadTileBand(*m_image, m_layout, band, first, count, m_grant->address, m_tileEntries.data(),
                         m_pageOffsets.data());
        const unsigned char* tiles = m_grant->address + (bandHeld ? size_t(first) * tileBytes : 0);
        for (int k = first; k < first + count; ++k) {
            const int start = m_layout.pieceStart(k);
            stitch(tiles + tileBytes * size_t(k - first), start, m_layout.pieceEnd(k) - start);
        }
    }
}

// Stitches the walk's rows rowsDone .. rowsDone + ahead - 1 into rows, one stitcher each
// that keeps its place from one tile to the next; every row takes its piece of a tile
// before the next tile is touched.
void TiledRowComposer::stitchAhead(unsigned char* rows, int ahead, int band, int group, bool bandHeld)
{
    if (m_layout.columns && m_columnBlock) {
        stitchColumnBlock(rows, ahead, band, group, bandHeld);
    } else {
        prepareAheadStitchers(rows, ahead);
        for (int r = 0; r < ahead; ++r)
            m_aheadStitchers[size_t(r)]->setSourceLine(m_image->bytesPerTileRow(),
                                                       m_layout.lineInTile(m_layout.lineAt(m_rowsDone + r)));
        visitTiles(band, group, bandHeld, [&](const unsigned char* tile, int start, int length) {
            for (int r = 0; r < ahead; ++r)
                m_aheadStitchers[size_t(r)]->stitch(tile, start, length);
        });
    }
    m_aheadRows = rows;
    m_aheadAsLines = false;
    m_aheadFirst = m_rowsDone;
    m_aheadCount = ahead;
}

void TiledRowComposer::prepareAheadStitchers(unsigned char* rows, int ahead)
{
    while (m_aheadStitchers.size() < size_t(ahead))
        m_aheadStitchers.push_back(RowStitcher::create(m_image->basicPixelType(), m_lineOrder, false, nullptr));
    for (int r = 0; r < ahead; ++r)
        m_aheadStitchers[size_t(r)]->setDestination(rows + size_t(r) * size_t(m_aheadStride), 0, m_layout.alongLength);
}

// The columns of the rows ahead lie side by side in one tile column, so each tile's lines
// are read once for all of them.
void TiledRowComposer::stitchColumnBlock(unsigned char* rows, int ahead, int band, int group, bool bandHeld)
{
    m_blockTargets.resize(size_t(ahead));
    for (int r = 0; r < ahead; ++r)
        m_blockTargets[size_t(r)] = rows + size_t(r) * size_t(m_aheadStride);
    const int column = m_layout.lineInTile(m_layout.lineAt(m_rowsDone));
    const int columnStep = m_layout.backwards ? -1 : 1;
    const int step = m_lineOrder == kMirroredColumnOrder ? -1 : 1;
    std::ptrdiff_t position = step < 0 ? m_layout.alongLength - 1 : 0;
    visitTiles(band, group, bandHeld, [&](const unsigned char* tile, int start, int length) {
        // A cache line of 32-bit pixels at a time: more rows at once would not stay in the cache.
        for (int r = 0; r < ahead; r += kMostColumnsAhead)
            m_columnBlock(tile, m_image->bytesPerTileRow(), column + r * columnStep, columnStep,
                          std::min(kMostColumnsAhead, ahead - r), start, length, m_blockTargets.data() + r, position,
                          step);
        position += std::ptrdiff_t(step) * length;
    });
}

void TiledRowComposer::skipRow()
{
    attachJob();
    if (m_rowsDone < m_layout.acrossLength)
        advance();
}

int TiledRowComposer::rowsRemaining()
{
    return m_layout.acrossLength - m_rowsDone;
}

Size TiledRowComposer::size()
{
    return Size(m_layout.alongLength, m_layout.acrossLength);
}

const DataModel* TiledRowComposer::dataModel()
{
    return m_image->dataModel();
}

bool TiledRowComposer::hasSpans()
{
    return false;
}

bool TiledRowComposer::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_layout.alongLength;
    return true;
}

void TiledRowComposer::reset() {}

int TiledRowComposer::numSpans()
{
    return 1;
}

int TiledRowComposer::bytesPerRow()
{
    return m_bytesPerRow;
}

bool TiledRowComposer::isValid()
{
    return m_image && m_stitcher;
}

int TiledRowComposer::bytesPerUnit()
{
    return m_image->bytesPerTile();
}

// A band that the budget cannot hold below its low mark would get one tile at a time:
// the composer asks instead for as many tiles as the low mark leaves room for, so that
// it can stitch several rows on each visit of the band.
void TiledRowComposer::getUnitCounts(int counts[2])
{
    counts[0] = m_layout.bandCount();
    counts[1] = m_layout.tilesPerBand;
    const int64_t budgetBlocks = (int64_t(requiredImagingServices().jobManager()->getMemoryLimit()) + 15) / 16;
    const int64_t lowMark = budgetBlocks * 3 / 4;
    const int64_t blocksPerTile = std::max<int64_t>(1, bytesPerUnit() / 16384);
    if (int64_t(counts[1]) * blocksPerTile >= lowMark)
        counts[1] = int(std::max<int64_t>(1, std::min<int64_t>(counts[1], (lowMark - 1) / blocksPerTile)));
}

void TiledRowComposer::getPosition(int& position, int& total)
{
    position = m_layout.lineAt(std::min(m_rowsDone, m_layout.acrossLength - 1));
    total = m_layout.acrossLength;
}

TiledRowComposerTopDown::TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset,
                                                 int lineOrder)
    : TiledRowComposer(image, size, offset, lineOrder, false, false)
{
}

TiledRowComposerBottomUp::TiledRowComposerBottomUp(TiledImage* image, const Size& size, const Offset& offset,
                                                   int lineOrder)
    : TiledRowComposer(image, size, offset, lineOrder, false, true)
{
}

TiledRowComposerLeftRight::TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset,
                                                     int lineOrder)
    : TiledRowComposer(image, size, offset, lineOrder, true, false)
{
}

TiledRowComposerRightLeft::TiledRowComposerRightLeft(TiledImage* image, const Size& size, const Offset& offset,
                                                     int lineOrder)
    : TiledRowComposer(image, size, offset, lineOrder, true, true)
{
}

}  // namespace Pixa
