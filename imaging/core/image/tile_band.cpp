/*
 * Cuts a region of a tiled image into bands and brings the pixels of one band into memory. The
 * layout is worked out once; both readers then lock the band's tiles for reading, fill blank tiles
 * with the clear colour and fetch the stored ones in runs that share an allocation. A scope object
 * holds the locks until the reading is over, so a writer that takes a tile's lock has to wait.
 */
#include "imaging/core/image/tile_band_p.h"

#include "imaging/core/image/tiled_image.h"
#include "imaging/core/paging/temp_paging_system.h"

#include <algorithm>
#include <vector>

namespace Pixa {

TileBandLayout::TileBandLayout(const TiledImage& image, bool columns, bool backwards, const Offset& offset,
                               int alongLength, int acrossLength)
    : columns(columns),
      backwards(backwards),
      tileAlong(columns ? image.tileHeight() : image.tileWidth()),
      tileAcross(columns ? image.tileWidth() : image.tileHeight()),
      alongLength(alongLength),
      acrossStart(columns ? offset.x : offset.y),
      acrossLength(acrossLength)
{
    const int alongStart = columns ? offset.y : offset.x;
    const int alongEnd = alongStart + alongLength;  // exclusive
    // With tiles 256 long, a region from 300 over 500 pixels ends at 800: the first tile is 1,
    // (800 - 1) / 256 is 3, so the band has 3 tiles, the first entered at 44 and the last left at
    // 32. An end at 768 gives remainder 0, which stands for a full 256, and the - 1 keeps tile 3
    // out of that band.
    firstTileAlong = alongStart / tileAlong;
    tilesPerBand = (alongEnd - 1) / tileAlong - firstTileAlong + 1;
    firstOffset = alongStart % tileAlong;
    lastEnd = alongEnd % tileAlong == 0 ? tileAlong : alongEnd % tileAlong;
}

namespace {

// Read locks on tiles of a band, let go when it goes, also after a lock that failed.
class LockedTiles {
public:
    LockedTiles(TiledImage& image, TileEntry** entries) : m_image(image), m_entries(entries) {}
    ~LockedTiles()
    {
        for (int i = 0; i < m_locked; ++i)
            m_image.unlockTileRead(m_entries[i]);
    }
    LockedTiles(const LockedTiles&) = delete;
    LockedTiles& operator=(const LockedTiles&) = delete;

    void lock(const TileBandLayout& layout, int band, int first, int count)
    {
        // m_locked moves on only once a lock was obtained, so the destructor unlocks just the
        // tiles held when a later lock throws.
        for (; m_locked < count; ++m_locked)
            m_entries[m_locked] = m_image.lockTileForRead(layout.tileKey(band, first + m_locked));
    }

private:
    TiledImage& m_image;
    TileEntry** m_entries;
    int m_locked = 0;
};

// The end of the run of tiles from i on, before end, whose pages lie in tile i's
// allocation, so that they move in one transfer; their page numbers go to pages.
int allocationRun(TileEntry* const* entries, int i, int end, PageNumber* pages)
{
    PagingSystemInterface* system = entries[i]->pagingSystem();
    const PageHandle handle = entries[i]->pageHandle();
    int last = i;
    // Tile i must hold pixels: for a blank one the run would be empty and the callers' loops would
    // not advance.
    for (; last < end && !entries[last]->isBlank() && entries[last]->pagingSystem() == system &&
           entries[last]->pageHandle() == handle;
         ++last)
        pages[last - i] = entries[last]->pageOffset();
    return last;
}

}  // namespace

bool readTileLines(TiledImage& image, const TileBandLayout& layout, int band, int firstLine, int lineCount,
                   unsigned char* buffer, TileEntry** entries, PageNumber* pages)
{
    const int count = layout.tilesPerBand;
    LockedTiles locked(image, entries);
    locked.lock(layout, band, 0, count);
    // The whole band is checked before the first read, which leaves the buffer untouched on false
    // and makes the static_cast below valid.
    for (int i = 0; i < count; ++i)
        if (!entries[i]->isBlank() && !dynamic_cast<WindowsTempPagingSystem*>(entries[i]->pagingSystem()))
            return false;
    const int lineBytes = image.bytesPerTileRow();
    const int bytes = lineBytes * lineCount;
    // The tiles of one allocation side by side are read in one batch.
    for (int i = 0; i < count;) {
        TileEntry* entry = entries[i];
        unsigned char* lines = buffer + size_t(bytes) * size_t(i);
        if (entry->isBlank()) {
            image.fillClear(lines, bytes);
            ++i;
            continue;
        }
        const int last = allocationRun(entries, i, count, pages);
        static_cast<WindowsTempPagingSystem*>(entry->pagingSystem())
            ->readPageParts(entry->pageHandle(), last - i, pages, lineBytes * firstLine, bytes, lines);
        i = last;
    }
    return true;
}

void loadTileBand(TiledImage& image, const TileBandLayout& layout, int band, int first, int count,
                  unsigned char* buffers, TileEntry** entries, PageNumber* pages)
{
    LockedTiles locked(image, entries);
    locked.lock(layout, band, first, count);
    const size_t tileBytes = size_t(image.bytesPerTile());
    for (int i = 0; i < count;) {
        TileEntry* entry = entries[i];
        unsigned char* buffer = buffers + tileBytes * size_t(i);
        if (entry->isBlank()) {
            image.fillClear(buffer, image.bytesPerTile());
            ++i;
            continue;
        }
        // Tile i starts at tileBytes * i, so a run of three tiles fills three neighbouring buffers
        // with one request.
        const int end = allocationRun(entries, i, count, pages);
        entry->pagingSystem()->readPages(entry->pageHandle(), end - i, pages, buffer);
        i = end;
    }
}

}  // namespace Pixa
