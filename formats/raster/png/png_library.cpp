#include "formats/raster/png/png_library_p.h"

#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <zlib.h>

namespace PixaFormats {

namespace {

std::atomic<long long> g_textsInflated{0};

// libpng may not be left through a C++ exception: leave it the way it was built for.
[[noreturn]] void leavePng(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void dropWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep buffer, size_t count)
{
    if (!static_cast<PngInput*>(png_get_io_ptr(png))->read(buffer, count))
        png_error(png, "Read Error");
}

void writeBytes(png_structp png, png_bytep bytes, size_t count)
{
    if (!static_cast<PngOutput*>(png_get_io_ptr(png))->write(bytes, count))
        png_error(png, "Write Error");
}

void flushBytes(png_structp png)
{
    if (!static_cast<PngOutput*>(png_get_io_ptr(png))->flush())
        png_error(png, "Write Error");
}

// Bytes moved to and from files and streams at a time.
constexpr size_t kPngBlockBytes = 1 << 16;
constexpr png_alloc_size_t kMostChunkBytes = 8 << 20;
// libpng's largest blocks of its own are rows, at most a million pixels of 8 bytes
// (its width limit). A larger request comes from a chunk length nothing backs, which
// libpng would otherwise allocate and clear before reading the chunk.
constexpr png_alloc_size_t kMostBlockBytes = 32 << 20;

// A block within the bound that could not be had: the machine's memory ran out.
thread_local bool t_blockRefused = false;

png_voidp allocate(png_structp, png_alloc_size_t bytes)
{
    if (bytes > kMostBlockBytes)
        return nullptr;
    png_voidp block = std::malloc(bytes);
    if (!block)
        t_blockRefused = true;
    return block;
}

void release(png_structp, png_voidp block)
{
    std::free(block);
}

}  // namespace

void throwCorruptPng()
{
    if (std::exchange(t_blockRefused, false))
        throw std::bad_alloc();
    Pixa::throwPixa<Pixa::FormatCodecException>("Corrupt image file", Pixa::kCodecCorruptImage);
}

void forgetPngMemoryFailure() { t_blockRefused = false; }

bool PngInput::read(uint8_t* buffer, size_t count)
{
    if (m_restOffset < m_rest.size()) {
        const size_t buffered = std::min(count, m_rest.size() - m_restOffset);
        std::memcpy(buffer, m_rest.data() + m_restOffset, buffered);
        m_restOffset += buffered;
        buffer += buffered;
        count -= buffered;
    }
    if (count == 0)
        return true;
    if (m_file) {
        // Through a block of the file: libpng asks for chunk headers and CRCs a few
        // bytes at a time.
        while (count > 0) {
            if (m_blockOffset == m_block.size()) {
                m_block.resize(kPngBlockBytes);
                const size_t got = m_file->readAt(m_offset, m_block.data(), m_block.size());
                m_block.resize(got);
                m_blockOffset = 0;
                m_offset += int64_t(got);
                if (got == 0)
                    return false;
            }
            const size_t part = std::min(count, m_block.size() - m_blockOffset);
            std::memcpy(buffer, m_block.data() + m_blockOffset, part);
            m_blockOffset += part;
            buffer += part;
            count -= part;
        }
        return true;
    }
    while (count > 0 && m_stream) {
        int got = 0;
        const int asked = int(std::min<size_t>(count, INT_MAX));
        m_stream->read(asked, buffer, got);
        if (got <= 0 || got > asked)
            return false;
        buffer += got;
        count -= size_t(got);
    }
    return count == 0;
}

uint64_t PngInput::remainingBytes()
{
    if (m_file) {
        const int64_t size = m_file->size();
        const uint64_t unread = size > m_offset ? uint64_t(size - m_offset) : 0;
        return unread + (m_block.size() - m_blockOffset);
    }
    if (m_stream) {
        std::vector<uint8_t> block(kPngBlockBytes);
        for (;;) {
            int got = 0;
            m_stream->read(int(block.size()), block.data(), got);
            if (got <= 0 || size_t(got) > block.size())
                break;
            m_rest.insert(m_rest.end(), block.begin(), block.begin() + got);
        }
        m_stream = nullptr;
    }
    return m_rest.size() - m_restOffset;
}

// A zTXt chunk (keyword, 0, method 0, deflated text) inflated within what is left of the
// decoder's text budget and added to the texts libpng keeps; one that does not fit, or
// does not inflate, is dropped, as libpng drops damaged ancillary chunks.
int PngDecoder::readCompressedText(png_structp png, png_unknown_chunkp chunk)
{
    // Other chunks reach here as unknown ones: ancillary ones are dropped, as libpng
    // drops them by default, and critical ones left to libpng, which refuses them.
    if (std::memcmp(chunk->name, "zTXt", 4) != 0)
        return (chunk->name[0] & 0x20) != 0 ? 1 : 0;
    auto* decoder = static_cast<PngDecoder*>(png_get_user_chunk_ptr(png));
    const auto* data = chunk->data;
    const size_t size = chunk->size;
    const auto* keyEnd = data ? static_cast<const png_byte*>(std::memchr(data, 0, std::min<size_t>(size, 80))) : nullptr;
    if (!keyEnd || keyEnd == data || size_t(keyEnd - data) + 2 > size || keyEnd[1] != 0)
        return 1;
    std::string text;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 1;
    ++g_textsInflated;
    z.next_in = const_cast<Bytef*>(keyEnd + 2);
    z.avail_in = uInt(size - size_t(keyEnd - data) - 2);
    const size_t most = std::min(decoder->m_textBytesLeft, size_t(kMostChunkBytes));
    unsigned char block[16384];
    int status = Z_OK;
    while (status == Z_OK && text.size() <= most) {
        z.next_out = block;
        z.avail_out = sizeof block;
        status = inflate(&z, Z_NO_FLUSH);
        text.append(reinterpret_cast<const char*>(block), sizeof block - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || text.size() > most) {
        // A text over the budget uses it up: later ones are not inflated either.
        if (text.size() > most)
            decoder->m_textBytesLeft = 0;
        return 1;
    }
    decoder->m_textBytesLeft -= text.size();
    png_text entry{};
    entry.compression = PNG_TEXT_COMPRESSION_zTXt;
    entry.key = reinterpret_cast<char*>(const_cast<png_byte*>(data));
    entry.text = text.data();
    entry.text_length = text.size();
    png_set_text(png, decoder->m_info, &entry, 1);
    return 1;
}

long long compressedTextsInflated()
{
    return g_textsInflated;
}

PngDecoder::PngDecoder(std::unique_ptr<PngInput> input, bool withTexts) : m_input(std::move(input))
{
    forgetPngMemoryFailure();
    m_png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, leavePng, dropWarning, nullptr, allocate,
                                     release);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    try {
        if (!m_info)
            throwCorruptPng();
        // International texts are never shown; compressed ones are inflated here, once.
        static const png_byte kTexts[] = "tEXt\0zTXt\0iTXt";
        static const png_byte kInternationalText[] = "iTXt";
        static const png_byte kCompressedText[] = "zTXt";
        // The settings allocate too (the chunk lists), and libpng leaves a call whose block
        // it could not have through the jump the guard sets: outside it, libpng aborts.
        guardedPngCall(m_png, [this, withTexts] {
            png_set_read_fn(m_png, m_input.get(), readBytes);
            // Ancillary chunks (and what compressed texts inflate to) are bounded, so that
            // a chunk length or a text bomb cannot ask for memory the file does not back.
            png_set_chunk_malloc_max(m_png, kMostChunkBytes);
            if (withTexts) {
                png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kInternationalText, 1);
                png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_ALWAYS, kCompressedText, 1);
                png_set_read_user_chunk_fn(m_png, this, readCompressedText);
            } else {
                png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kTexts, 3);
            }
            png_read_info(m_png, m_info);
        });
    } catch (...) {
        png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
        throw;
    }
}

PngDecoder::~PngDecoder()
{
    png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
}

PngEncoder::PngEncoder()
{
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePng, dropWarning);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_info) {
        png_destroy_write_struct(&m_png, nullptr);
        throwCorruptPng();
    }
}

PngEncoder::~PngEncoder()
{
    png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
}

void PngOutput::attach(png_structp png)
{
    png_set_write_fn(png, this, writeBytes, flushBytes);
}

bool PngOutput::write(const uint8_t* bytes, size_t count)
{
    if (m_buffer.size() + count > kPngBlockBytes && !flush())
        return false;
    if (count >= kPngBlockBytes) {
        m_buffer.assign(bytes, bytes + count);
        return flush();
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    return true;
}

bool PngOutput::flush()
{
    if (m_buffer.empty())
        return true;
    bool written = false;
    if (m_file) {
        written = m_file->writeAt(m_offset, m_buffer.data(), m_buffer.size());
        m_offset += int64_t(m_buffer.size());
    } else if (m_stream && m_buffer.size() <= size_t(INT_MAX)) {
        written = m_stream->write(int(m_buffer.size()), m_buffer.data());
    }
    m_buffer.clear();
    return written;
}

bool inputCanHold(uint64_t inputBytes, uint64_t rowBytes, uint64_t rows)
{
    constexpr uint64_t kMostExpansion = 1032 * 8;
    if (rowBytes != 0 && rows > UINT64_MAX / rowBytes)
        return false;
    const uint64_t bytes = rowBytes * rows;
    return inputBytes >= UINT64_MAX / kMostExpansion || bytes <= inputBytes * kMostExpansion;
}

}  // namespace PixaFormats
