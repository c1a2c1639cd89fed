#pragma once
// The codec's side of libpng. libpng reports an error by calling an error function that
// must not return; ours jumps back out of libpng to the call that entered it, and that
// call then throws the codec's exception, so no C++ exception ever crosses libpng's own
// frames and nothing aborts. Warnings are dropped.
//
// Bytes come from the file's descriptor (positioned reads) or from a data stream, and go
// to the writer's new file or to a data stream.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFormats {

// Throws Pixa::FormatCodecException "Corrupt image file", code 8: what a libpng error
// while reading becomes; std::bad_alloc where a block libpng asked for since the guarded
// call began could not be had, which is memory that ran out, not damage.
[[noreturn]] void throwCorruptPng();
// A guarded call begins with no block refused.
void forgetPngMemoryFailure();

// Runs call (which may only call libpng and must hold nothing that needs destroying),
// and throws the codec's exception when libpng reports an error inside it.
template <class Call>
void guardedPngCall(png_structp png, Call&& call)
{
    forgetPngMemoryFailure();
    if (setjmp(png_jmpbuf(png)))
        throwCorruptPng();
    call();
}

// The compressed texts the PNG readers of this process have inflated: the figure of their
// work that tests watch.
TEV_FORMATS_API long long compressedTextsInflated();

// Where a PNG being read comes from.
class PngInput {
public:
    // The file from its start; it must outlive the input.
    explicit PngInput(const FileHandle* file) : m_file(file) {}
    // The stream from where it stands; it must outlive the input.
    explicit PngInput(Pixa::DataStreamInterface* stream) : m_stream(stream) {}

    // Copies count bytes; false when fewer remain.
    bool read(uint8_t* buffer, size_t count);
    // The bytes not yet read. A stream is read to its end (and kept) to know it.
    uint64_t remainingBytes();

private:
    const FileHandle* m_file = nullptr;
    int64_t m_offset = 0;              // of the next block of the file
    std::vector<uint8_t> m_block;      // the file's bytes read ahead
    size_t m_blockOffset = 0;
    Pixa::DataStreamInterface* m_stream = nullptr;
    std::vector<uint8_t> m_rest;  // what remainingBytes read ahead of a stream
    size_t m_restOffset = 0;
};

// A libpng read structure with its info, reading from an input, destroyed with it.
class PngDecoder {
public:
    // Reads the signature and every chunk before the image data; throws the codec's
    // exception when libpng finds the header damaged. Nothing is transformed yet. Texts
    // are read only when asked for (the header that shows the file's properties), and
    // their compressed ones inflate to kMostTextBytes at most together.
    explicit PngDecoder(std::unique_ptr<PngInput> input, bool withTexts = false);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }
    PngInput& input() { return *m_input; }

    static constexpr size_t kMostTextBytes = size_t(16) << 20;

private:
    static int readCompressedText(png_structp png, png_unknown_chunkp chunk);

    std::unique_ptr<PngInput> m_input;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    size_t m_textBytesLeft = kMostTextBytes;
};

// A libpng write structure with the codec's error function, and its info.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Where a PNG being written goes: the writer's new file or a data stream. Bytes pass
// through a buffer so the file gets large writes.
class PngOutput {
public:
    explicit PngOutput(const FileHandle* file) : m_file(file) {}
    explicit PngOutput(Pixa::DataStreamInterface* stream) : m_stream(stream) {}

    // Has libpng write through this output.
    void attach(png_structp png);
    bool write(const uint8_t* bytes, size_t count);
    bool flush();

private:
    const FileHandle* m_file = nullptr;
    int64_t m_offset = 0;
    Pixa::DataStreamInterface* m_stream = nullptr;
    std::vector<uint8_t> m_buffer;
};

// The largest image a compressed stream of that many bytes can hold once decoded into
// rows of rowBytes: deflate expands at most 1032 times, and the rows delivered hold at
// most 8 times the stored bits (one index or level a byte out of 1-bit pixels).
bool inputCanHold(uint64_t inputBytes, uint64_t rowBytes, uint64_t rows);

}  // namespace PixaFormats
