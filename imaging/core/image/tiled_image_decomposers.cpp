/*
 * Pastes the rows of a source into a tiled image, one band of tiles at a time. The decompose loop
 * finds the band of the next row, acquires memory, and has the band loaded, written and stored
 * before the memory is released. takeRow is the single place where rows leave the source; it fills
 * m_rows and m_lines, which writeRows and splitPieces then cut into tile pieces. The constructors
 * at the end differ in the splitter they build and in two flags, columns and backwards, which
 * steer the shared code through m_layout.
 */
#include "imaging/core/image/tiled_image_decomposers_p.h"

#include "imaging/core/image/clipped_draw_p.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {
namespace {

// Wraps the splitter for a source whose rows hold valid pixels only in spans.
std::unique_ptr<RowSplitter> clippedIfSpans(RowProviderInterface* source, std::unique_ptr<RowSplitter> splitter,
                                            int lineOrder, bool columns)
{
    // A null splitter must pass through unwrapped, because decompose recognises an unsupported
    // case by m_splitter being null.
    if (!splitter || !source->hasSpans())
        return splitter;
    if (columns)
        return std::make_unique<ClippedColumnDraw>(source, std::move(splitter), lineOrder);
    return std::make_unique<ClippedDraw>(source, std::move(splitter), lineOrder);
}

// The kernel is picked from the image's pixel type alone, so the source has to deliver its rows in
// that same format.
std::unique_ptr<RowSplitter> plainSplitter(const TiledImage* image, int lineOrder, bool transparent,
                                           const ImagePixel& key)
{
    return RowSplitter::create(image->basicPixelType(), lineOrder, transparent, key);
}

}  // namespace

// Members are initialised in declaration order, so m_layout is ready when the step and the vector
// sizes are computed from it. For 1000 rows m_progressStep is 10; at 100 rows or fewer it is 1.
TiledImageDecomposer::TiledImageDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                           std::unique_ptr<RowSplitter> splitter, int lineOrder, bool columns,
                                           bool backwards)
    : m_image(image),
      m_source(source),
      m_layout(*image, columns, backwards, offset, source->size().width, source->size().height),
      m_splitter(clippedIfSpans(source, std::move(splitter), lineOrder, columns)),
      m_progressStep(m_layout.acrossLength > 100 ? m_layout.acrossLength / 100 : 1),
      m_pageOffsets(size_t(m_layout.tilesPerBand)),
      m_tileEntries(size_t(m_layout.tilesPerBand))
{
    // Both casts look at the splitter after any wrapping and yield null for a null splitter. The
    // results are plain aliases into m_splitter, which keeps the ownership.
    m_clipped = dynamic_cast<ClippedDraw*>(m_splitter.get());
    if (columns)
        m_columnSplitter = dynamic_cast<ColumnSplitter*>(m_splitter.get());
    // The splitters read a whole row of the image's layout, whatever the source claims.
    const int rowBytes =
        std::max(source->bytesPerRow(), DataModelAttributes::bytesPerRow(m_layout.alongLength, image->basicPixelType()));
    // Both buffers get the full size, since a pair of rows is held at the same time.
    for (DataBuffer& row : m_rows)
        row.setSize(rowBytes);
    ImagingServices& session = requiredImagingServices();
    m_progress = session.progressCallback();
    JobManager* manager = session.jobManager();
    setJobManager(manager);
    // Registration comes last, when the layout that getUnitCounts reads is in place.
    manager->addJob(this);
}

TiledImageDecomposer::~TiledImageDecomposer()
{
    // Gives the grant back when an exception left decompose before the release at the end of its
    // loop.
    releaseMemory();
}

int TiledImageDecomposer::bytesPerUnit()
{
    // One unit is one tile, so grant.units counts tiles.
    return m_image->bytesPerTile();
}

void TiledImageDecomposer::getUnitCounts(int counts[2])
{
    counts[0] = m_layout.bandCount();
    counts[1] = m_layout.tilesPerBand;
}

void TiledImageDecomposer::getPosition(int& done, int& total)
{
    // This lags behind m_rowsTaken, as it changes only when reportProgress reaches a report.
    done = m_rowsDone;
    total = m_layout.acrossLength;
}

void TiledImageDecomposer::decompose()
{
    if (!m_splitter)
        return;
    const int total = m_layout.acrossLength;
    // Each pass takes at least one row or ends the loop: the band comes from the very row takeRow
    // tries first, and that row is refused only when the callback has just cleared m_goingOn.
    while (m_goingOn && m_rowsTaken < total && m_source->rowsRemaining() > 0) {
        const int band = m_layout.bandOf(m_layout.lineAt(m_rowsTaken));
        const JobGrant& grant = acquireMemory();
        // The choice is made anew for each band, because memory is released and acquired again in
        // between.
        if (grant.units >= m_layout.tilesPerBand)
            decomposeBand(band, grant);
        else
            decomposeBandInGroups(band, grant);
        releaseMemory();
    }
    // The answer is ignored here, as no rows follow.
    if (m_goingOn && m_progress)
        m_progress->onProcessRow(total, total);
}

void TiledImageDecomposer::decomposeBand(int band, const JobGrant& grant)
{
    const int perBand = m_layout.tilesPerBand;
    // The old tile contents are needed because the region may cover a tile partly, and key colours
    // or spans may leave pixels untouched.
    loadTileBand(*m_image, m_layout, band, 0, perBand, grant.address, m_tileEntries.data(), m_pageOffsets.data());
    bool written = false;
    while (const int rows = takeRows(band, false)) {
        writeRows(rows, grant.address, 0, perBand);
        written = true;
    }
    // If the paste stops before the band's first row, the tiles are unchanged and need no store.
    if (written)
        storeTiles(band, 0, perBand, grant.address);
}

// Less memory than a band: each pair of rows loads, writes and stores the band's tiles
// group by group, so that every reload serves two rows.
void TiledImageDecomposer::decomposeBandInGroups(int band, const JobGrant& grant)
{
    const int perBand = m_layout.tilesPerBand;
    // At least 1, since a step of 0 would keep the loop below from advancing. With 10 tiles and a
    // grant of 4, the groups hold 4, 4 and 2 tiles.
    const int group = std::max(grant.units, 1);
    // The rows are read once, before the groups, and stay in m_rows while each group writes its
    // own part of them.
    while (const int rows = takeRows(band, true)) {
        for (int first = 0; first < perBand; first += group) {
            const int count = std::min(group, perBand - first);
            loadTileBand(*m_image, m_layout, band, first, count, grant.address, m_tileEntries.data(),
                         m_pageOffsets.data());
            writeRows(rows, grant.address, first, count);
            // The next group is loaded into the same buffer, so this one has to be stored first.
            storeTiles(band, first, count, grant.address);
        }
    }
}

bool TiledImageDecomposer::reportProgress()
{
    // The test is "greater than", so a step of 10 reports at every 11th row. The row about to be
    // read still counts as remaining, and a stop leaves it in the source.
    if (++m_rowsSinceProgress > m_progressStep) {
        m_rowsSinceProgress = 0;
        m_rowsDone = m_layout.acrossLength - m_source->rowsRemaining();
        if (m_progress)
            m_goingOn = m_progress->onProcessRow(m_rowsDone, m_layout.acrossLength);
    }
    return m_goingOn;
}

bool TiledImageDecomposer::takeRow(int band, int slot)
{
    if (!m_goingOn || m_rowsTaken >= m_layout.acrossLength || m_source->rowsRemaining() <= 0)
        return false;
    const int line = m_layout.lineAt(m_rowsTaken);
    // The band is tested first: a row that belongs to the next band is neither counted for
    // progress nor read, and is asked for again with that band.
    if (m_layout.bandOf(line) != band || !reportProgress())
        return false;
    m_source->getNextRow(m_rows[slot]);
    // The spans are captured right after the read, because a second row may be read before this
    // one is written.
    if (m_clipped)
        m_clipped->captureSpans(m_rows[slot].data());
    m_lines[slot] = line;
    ++m_rowsTaken;
    return true;
}

int TiledImageDecomposer::takeRows(int band, bool pairRows)
{
    if (!takeRow(band, 0))
        return 0;
    if (m_columnSplitter) {
        // A column splitter writes the neighbouring column in the same pass when it lies
        // in the same tile.
        const int inTile = m_layout.lineInTile(m_lines[0]);
        // Replaces the caller's wish. With tiles 64 across, going forwards, column 62 pairs with
        // 63 but 63 goes alone; going backwards, column 0 goes alone.
        pairRows = m_layout.backwards ? inTile >= 1 : inTile < m_layout.tileAcross - 1;
    }
    // When the second row is refused, by the band's end or by a stop, the first is already out of
    // the source and must still be written, hence 1.
    return pairRows && takeRow(band, 1) ? 2 : 1;
}

void TiledImageDecomposer::writeRows(int rows, unsigned char* buffers, int first, int count)
{
    const int width = m_layout.alongLength;
    if (rows == 2 && m_columnSplitter) {
        m_splitter->setSource(m_rows[0].data(), width);
        // The second row goes to the column left or right of the first, so m_lines[0] alone places
        // the pair.
        m_columnSplitter->setPairSource(m_rows[1].data(), m_layout.backwards ? -1 : 1);
        splitPieces(m_lines[0], buffers, first, count);
        return;
    }
    for (int i = 0; i < rows; ++i) {
        m_splitter->setSource(m_rows[i].data(), width);
        splitPieces(m_lines[i], buffers, first, count);
    }
}

void TiledImageDecomposer::splitPieces(int line, unsigned char* buffers, int first, int count)
{
    const size_t tileBytes = size_t(m_image->bytesPerTile());
    const int inTile = m_layout.lineInTile(line);
    // Row bands write into a tile line; column bands down a tile column.
    const size_t lineOffset = m_layout.columns ? 0 : size_t(inTile) * size_t(m_image->bytesPerTileRow());
    m_splitter->setDestinationLine(m_image->tileWidth(), inTile);
    int sourcePosition = 0;
    // Skips the source pixels that belong to tiles before this group. If tile 0 takes 54 pixels of
    // the row, a group starting at tile 1 reads from pixel 54.
    for (int k = 0; k < first; ++k)
        sourcePosition += m_layout.pieceEnd(k) - m_layout.pieceStart(k);
    for (int k = first; k < first + count; ++k) {
        const int start = m_layout.pieceStart(k);
        const int pixels = m_layout.pieceEnd(k) - start;
        // The buffer begins with tile first, not with tile 0 of the band, hence k - first.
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

TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source,
                                                               const Offset& offset, int lineOrder,
                                                               bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, plainSplitter(image, lineOrder, transparent, key), lineOrder,
                           false, false)
{
}

// The blending splitter is created without asking the image for its pixel type; the caller must
// make sure that the image is RGBA.
TiledImageTopDownRowDecomposer::TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source,
                                                               const Offset& offset, int lineOrder, int level,
                                                               bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, RowSplitter::createBlend(lineOrder, level, transparent, key),
                           lineOrder, false, false)
{
}

// Backwards makes the layout hand out lines from the far end: for 10 rows at y = 5, source row 0
// lands on image row 14 and row 9 on row 5.
TiledImageBottomUpRowDecomposer::TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* source,
                                                                 const Offset& offset, int lineOrder,
                                                                 bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, plainSplitter(image, lineOrder, transparent, key), lineOrder,
                           false, true)
{
}

// With columns set, a source row becomes an image column and a band is a tile column, stored tile
// by tile.
TiledImageLeftRightColumnDecomposer::TiledImageLeftRightColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* source,
                                                                         const Offset& offset, int lineOrder,
                                                                         bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, plainSplitter(image, lineOrder, transparent, key), lineOrder,
                           true, false)
{
}

// Starts at the rightmost column of the region, so a pair's second column lies to the left of its
// first.
TiledImageRightLeftColumnDecomposer::TiledImageRightLeftColumnDecomposer(TiledImage* image,
                                                                         RowProviderInterface* source,
                                                                         const Offset& offset, int lineOrder,
                                                                         bool transparent, ImagePixel key)
    : TiledImageDecomposer(image, source, offset, plainSplitter(image, lineOrder, transparent, key), lineOrder,
                           true, true)
{
}

}  // namespace Pixa
