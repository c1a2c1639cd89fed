#pragma once
// What the row composers and the tile decomposers share: a region of a tiled image cut
// into bands of tiles. A band is the run of tiles that one row of the region crosses: a
// tile row, or for the column classes a tile column. "Along" is the direction of the
// rows (x, or y for columns), "across" the direction in which rows follow each other.

#include "imaging/core/image/tile_entry.h"
#include "imaging/core/values/region.h"

namespace Pixa {

class TiledImage;

struct TileBandLayout {
    // The region starts at offset; its rows are alongLength pixels long and there are
    // acrossLength of them, walked from the last when backwards.
    TileBandLayout(const TiledImage& image, bool columns, bool backwards, const Offset& offset,
                   int alongLength, int acrossLength);

    // The image row (or column) of row number done of the walk.
    int lineAt(int done) const { return backwards ? acrossStart + acrossLength - 1 - done : acrossStart + done; }
    int bandOf(int line) const { return line / tileAcross; }
    int lineInTile(int line) const { return line % tileAcross; }
    int bandCount() const { return bandOf(acrossStart + acrossLength - 1) - bandOf(acrossStart) + 1; }
    // Tile k of a band, counted along from the region's first tile.
    TileKey tileKey(int band, int k) const
    {
        return columns ? TileKey{firstTileAlong + k, band} : TileKey{band, firstTileAlong + k};
    }
    // The part of tile k that the region covers along a row.
    int pieceStart(int k) const { return k == 0 ? firstOffset : 0; }
    int pieceEnd(int k) const { return k == tilesPerBand - 1 ? lastEnd : tileAlong; }

    bool columns;
    bool backwards;
    int tileAlong;
    int tileAcross;
    int alongLength;
    int acrossStart;
    int acrossLength;
    int firstTileAlong;
    int tilesPerBand;
    int firstOffset;
    int lastEnd;  // a full tile, not 0, when the region ends on a tile edge
};

// Reads count tiles of a band, from tile first on, into consecutive tile buffers: blank
// tiles get the clear colour, stored ones are read with one paging request per run of
// tiles that lie side by side. entries and pages are scratch of count items.
void loadTileBand(TiledImage& image, const TileBandLayout& layout, int band, int first, int count,
                  unsigned char* buffers, TileEntry** entries, PageNumber* pages);

// Lines firstLine .. firstLine + lineCount - 1 of every tile of a band into buffer, each
// tile's lines as one block after the previous tile's, in one batch of reads while the
// band's tiles are held for reading: when every stored tile of them lies in the session's
// temporary paging system, which reads parts of pages, only the lines a few rows need
// leave the volume. False, with nothing read, when a tile lies elsewhere (a file's own
// tiles come whole). entries and pages are scratch of tilesPerBand items.
bool readTileLines(TiledImage& image, const TileBandLayout& layout, int band, int firstLine, int lineCount,
                   unsigned char* buffer, TileEntry** entries, PageNumber* pages);

}  // namespace Pixa
