#pragma once
// The PICT interpreter: walks a QuickDraw picture (versions 1 and 2) for its bitmaps only,
// records each one in a first pass, then draws them into one raster of the picture frame's
// size when the first row is asked for. Vector drawing, text and patterns are skipped.
//
// Every size, count and offset of the picture is checked against the file: a picture that
// reads past its end, holds runs that cross their row, rows shorter than their bitmap or
// indexes its colour table cannot resolve is damaged and yields no raster (0 x 0).

#include "formats/framework/export.h"
#include "formats/raster/pict/pict_transfer_mode.h"
#include "imaging/core/values/file_specifier.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct PictRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return bottom <= top || right <= left; }
    // Larger top and left, smaller bottom and right.
    PictRect intersect(const PictRect& other) const;
};

using PictColorTable = std::vector<PictColor>;

// One bitmap of the picture as recorded by the first pass, waiting to be drawn.
struct BitmapRecord {
    PictRect source;    // clipped to the bounds
    PictRect bounds;
    int32_t rowLength = 0;  // bytes of one unpacked row
    std::vector<uint8_t> data;
    int32_t pixelSize = 8;  // 8 (indexes, expanded), 16 or 32 (direct colour)
    PictRect destination;  // clipped to the picture frame
    std::shared_ptr<const PictColorTable> colorTable;  // null for direct colour
    int32_t tableEntries = 0;
    int32_t transferMode = 0;
    int32_t componentCount = 1;
    PictColor operationColor;  // the picture's operation colour when the bitmap came
};

class TEV_FORMATS_API PictParser {
public:
    // Maps the file and runs the first pass; a file that cannot be mapped or a damaged
    // picture leaves a 0 x 0 result. Throws nothing.
    explicit PictParser(const Pixa::FileSpecifier& file);
    PictParser(const PictParser&) = delete;
    PictParser& operator=(const PictParser&) = delete;
    ~PictParser();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // 8 (palette indexes) or 24 (colour); 0 when no bitmap was recorded.
    int32_t depth() const { return m_depth; }
    int32_t paletteEntries() const { return m_paletteEntries; }
    // count red, green, blue triples when 0 < count <= paletteEntries(); else nothing.
    void copyPalette(int count, unsigned char* rgb) const;
    // Whether the picture broke one of the format's bounds (see above).
    bool isDamaged() const { return m_damaged; }

    // Row `row` into `bytes`: width() palette indexes (depth 8) or width() red, green,
    // blue, 255 quadruples (depth 24), cut to `capacity`. Draws the recorded bitmaps first
    // when they are still pending. Rows outside the raster are left alone.
    void readRow(int row, unsigned char* bytes, size_t capacity);
    // Bytes of one row as readRow delivers it.
    int32_t bytesPerRow() const { return m_depth == 8 ? m_width : 4 * m_width; }

    // The picture's bytes as the interpreter reads them (pict_parser.cpp).
    class Cursor;

private:

    void firstPass(const uint8_t* picture, size_t size);
    bool handleOpcode(Cursor& in, uint32_t opcode);
    void readBitmap(Cursor& in, bool withMask);
    void readDirectBitmap(Cursor& in);
    void readPixelPattern(Cursor& in);
    void record(BitmapRecord bitmap, const PictRect& source, const PictRect& destination);
    void settle();
    void secondPass();
    void drawBitmap(const BitmapRecord& bitmap);
    PictColor sourceColor(const BitmapRecord& bitmap, const uint8_t* row, int x) const;
    uint8_t nearestPaletteIndex(const PictColor& color) const;

    PictRect m_frame;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_depth = 0;
    std::vector<uint8_t> m_palette;  // red, green, blue bytes
    int32_t m_paletteEntries = 0;
    // Depth 8: one index per pixel in m_indexes; depth 24: three 16-bit planes.
    std::vector<uint8_t> m_indexes;
    std::vector<uint16_t> m_red;
    std::vector<uint16_t> m_green;
    std::vector<uint16_t> m_blue;
    std::vector<BitmapRecord> m_records;
    bool m_recording = true;
    bool m_damaged = false;
    size_t m_pictureBytes = 0;

    // Kept as the picture sets them; drawing uses only the operation colour.
    PictRect m_clip;
    PictColor m_foreground;
    PictColor m_background;
    PictColor m_operation;
    PictRect m_lastShape;
};
