#pragma once
// The library's own coder for the bitonal compressions of fax: Group 3 (one- and
// two-dimensional) and Group 4. The CALS and KG4 codecs decode and encode their images
// with it.
//
// Rows are packed 1 bit per pixel, the first pixel in the most significant bit of the
// first byte, 1 = black (ink), 0 = white; a row takes (width + 7) / 8 bytes. The encoder
// looks at no bit at or past the width and the decoder writes none.
//
// Modes: 2 Group 4, 1 Group 3 two-dimensional, anything else Group 3 one-dimensional.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>

class TEV_FORMATS_API CCITTDecoder {
public:
    virtual ~CCITTDecoder();
    // fillOrder non-zero: the compressed bytes carry their first bit in the most
    // significant bit; 0: in the least significant bit. A width below 1 decodes nothing.
    virtual void init(int32_t mode, int32_t fillOrder, int32_t width) = 0;
    // Decodes rowsLength / row size rows of one compressed block. A short block leaves the
    // rows past the end of its data unwritten; the rows after a bad code word are paper.
    virtual void decodeBlock(const uint8_t* block, int32_t blockLength, uint8_t* rows,
                             int32_t rowsLength) = 0;
    // Binds the stream the rows are read from (not owned) and starts a new image.
    virtual void attachStream(Pixa::DataStreamInterface* stream) = 0;
    // Decodes length / row size rows into consecutive row slots, carrying the bit state over
    // to the next call. False when the data ended first, in Group 4 an end-of-block came,
    // or a bad code word was met: the row with it keeps what was decoded before it, and
    // every row after it, in this call and the next ones up to the next stream, is paper.
    virtual bool decodeRows(uint8_t* rows, int32_t length) = 0;
};

class TEV_FORMATS_API CCITTEncoder {
public:
    // Bits of the options word of init.
    enum Option : uint32_t {
        kAlignedEol = 0x1,       // byte-align every EOL
        kWordAlign = 0x10,       // word-align one-dimensional rows (also 0x100)
        kWordAlignToo = 0x100,
        kNoEol = 0x1000,         // Group 3 rows without an EOL before them
    };

    virtual ~CCITTEncoder();
    // fillOrder 1: the first bit in the most significant bit; anything else: bit-reversed.
    virtual void init(int32_t mode, int32_t fillOrder, uint32_t options, int32_t width) = 0;
    // Encodes every row and the end of the block into out; false when capacity was too
    // small (the output is then unusable).
    virtual bool encodeBlock(const uint8_t* rows, int32_t length, uint8_t* out, int32_t capacity,
                             int32_t& written) = 0;
    virtual void setOutput(uint8_t* out, int32_t capacity) = 0;
    // Starts the buffer over; the caller has taken what it held.
    virtual void rewindOutput() = 0;
    // Encodes length / row size rows; written = bytes this call added. False once the buffer
    // overflowed.
    virtual bool encodeRows(const uint8_t* rows, int32_t length, int32_t& written) = 0;
    // Group 4: the end-of-block codes; every mode: the last partial byte. Returns (and
    // stores in written) the bytes added.
    virtual int32_t finish(int32_t& written) = 0;
};

// The most bytes rows of that width code to in any mode, end of block included: three a
// pixel and some a row. Coded data may exceed the raw bits many times over (a dithered
// page takes several bits a pixel), so buffers for encodeBlock are sized with this.
TEV_FORMATS_API int64_t ccittWorstCaseBytes(int32_t width, int32_t rows);

TEV_FORMATS_API CCITTDecoder* newCCITTDecoder();
TEV_FORMATS_API CCITTEncoder* newCCITTEncoder();

// A compressed block in memory as a read stream; the block is borrowed.
class TEV_FORMATS_API DecodeBlockStream final : public Pixa::DataStreamInterface {
public:
    DecodeBlockStream(const uint8_t* block, int32_t length);
    ~DecodeBlockStream() override;

    void read(int count, void* buffer, int& bytesRead) override;
    bool write(int count, const void* buffer) override;
    // Only reading, and only once until closed.
    bool open(int mode) override;
    bool rewind() override;
    void close() override;

private:
    const uint8_t* m_block;
    int32_t m_length;
    int32_t m_position = 0;
    int32_t m_state = 0;
};
