#pragma once
// The first image of a GIF file: the screen and image descriptors, the colour table in
// use and the variable-width LZW data decoded row by row. Interlaced images are decoded
// whole and served in display order. Codes the table cannot hold yet, and data that
// ends early, end the image: what was not decoded reads as 255.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFormats {

class BlockReader;

class TEV_FORMATS_API GifLzwReader {
public:
    // The file is borrowed and must outlive the reader.
    explicit GifLzwReader(const FileHandle& file);
    ~GifLzwReader();
    GifLzwReader(const GifLzwReader&) = delete;
    GifLzwReader& operator=(const GifLzwReader&) = delete;

    // Reads up to the first image's data. False when the file is not a GIF, holds no
    // image, has no colour table for it or a code size the decoder cannot use.
    bool open();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool interlaced() const { return m_interlaced; }
    int paletteEntries() const { return 1 << m_tableBits; }
    // 256 entries of red, green, blue; those beyond the table are white.
    const std::array<uint8_t, 768>& palette() const { return m_palette; }

    // Back to the start of the image data; decodes an interlaced image whole.
    void rewind();
    // Row `row` (width bytes) into out. Rows of an image that is not interlaced come in
    // order 0, 1, 2 … after a rewind.
    void readRow(int row, uint8_t* out);
    // Frees an interlaced image's decoded copy.
    void releaseImage();

private:
    void resetTable();
    int nextCode();
    // Decodes up to count pixels into out; fewer only when the image data ends.
    size_t decode(uint8_t* out, size_t count);
    void decodeInterlaced();

    const FileHandle& m_file;
    int64_t m_dataStart = 0;
    int m_tableBits = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_interlaced = false;
    std::array<uint8_t, 768> m_palette{};
    int m_minimumCodeSize = 0;

    // LZW state.
    std::unique_ptr<BlockReader> m_data;
    int m_blockLeft = 0;  // bytes left of the current sub-block
    bool m_ended = false;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_clear = 0;
    int m_codeSize = 0;
    int m_nextCode = 0;
    int m_nextLimit = 0;
    int m_oldCode = -1;
    uint8_t m_firstChar = 0;
    std::array<uint16_t, 4096> m_prefix{};
    std::array<uint8_t, 4096> m_suffix{};
    std::array<uint16_t, 4096> m_length{};
    // The part of the last code's string a row could not take yet.
    std::array<uint8_t, 4096> m_pending{};
    size_t m_pendingStart = 0;
    size_t m_pendingEnd = 0;

    // Interlaced images: the rows decoded, in the order the file stores them.
    std::vector<uint8_t> m_image;
    int m_storedRows = 0;
};

}  // namespace PixaFormats
