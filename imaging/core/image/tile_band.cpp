#include "imaging/core/image/tile_band_p.h"

#include "imaging/core/image/tiled_image.h"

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
    firstTileAlong = alongStart / tileAlong;
    tilesPerBand = (alongEnd - 1) / tileAlong - firstTileAlong + 1;
    firstOffset = alongStart % tileAlong;
    lastEnd = alongEnd % tileAlong == 0 ? tileAlong : alongEnd % tileAlong;
}

void loadTileBand(TiledImage& image, const TileBandLayout& layout, int band, int first, int count,
                  unsigned char* buffers, TileEntry** entries, PageNumber* pages)
{
    int locked = 0;
    struct Unlock {
        TiledImage& image;
        TileEntry** entries;
        int& count;
        ~Unlock()
        {
            for (int i = 0; i < count; ++i)
                image.unlockTileRead(entries[i]);
        }
    } unlock{image, entries, locked};
    for (; locked < count; ++locked)
        entries[locked] = image.lockTileForRead(layout.tileKey(band, first + locked));

    const size_t tileBytes = size_t(image.bytesPerTile());
    for (int i = 0; i < count;) {
        TileEntry* entry = entries[i];
        unsigned char* buffer = buffers + tileBytes * size_t(i);
        if (entry->isBlank()) {
            image.fillClear(buffer, image.bytesPerTile());
            ++i;
            continue;
        }
        PagingSystemInterface* system = entry->pagingSystem();
        const PageHandle handle = entry->pageHandle();
        int end = i;
        while (end < count && !entries[end]->isBlank() && entries[end]->pagingSystem() == system &&
               entries[end]->pageHandle() == handle) {
            pages[end - i] = entries[end]->pageOffset();
            ++end;
        }
        system->readPages(handle, end - i, pages, buffer);
        i = end;
    }
}

}  // namespace Pixa
