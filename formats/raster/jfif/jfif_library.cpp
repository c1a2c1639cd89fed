/*
 * Connects libjpeg to files and data streams and turns its fatal errors into exceptions. A source
 * manager feeds the decompressor and a destination manager drains the compressor, both moving
 * blocks of up to 4096 bytes through a JfifByteChannel, which uses its file if set and its stream
 * otherwise. libjpeg calls back into them through info.src and info.dest. On a fatal error
 * leaveJpeg jumps to the last setjmp, where C++ code can clean up and throw.
 */
#include "formats/raster/jfif/jfif_library_p.h"

#include "imaging/core/values/exceptions.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace PixaFormats {

namespace {

// Blocks of compressed data moved at a time.
constexpr size_t kJfifBlockBytes = 4096;

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    // The cast needs standard to be the first member of JfifErrorManager. The jump runs no
    // destructors, so the frames it leaves must hold no objects that need them.
    std::longjmp(reinterpret_cast<JfifErrorManager*>(info->err)->exit, 1);
}

void setUpErrors(JfifErrorManager& errors)
{
    // This call fills in the default handlers, so the override must follow it; the default
    // error_exit would end the process.
    jpeg_std_error(&errors.standard);
    errors.standard.error_exit = leaveJpeg;
}

}  // namespace

// libjpeg's source manager over a channel: where the next block comes from, and the block.
struct JfifStreamSource {
    // Must stay first: the callbacks get only the manager's address in info->src and cast it back
    // to the whole source.
    jpeg_source_mgr manager;
    JfifByteChannel channel;
    int64_t offset;
    bool startOfFile;
    JOCTET block[kJfifBlockBytes];

    // Made in the decompressor's permanent pool; libjpeg gives it back with the pool.
    static void attach(jpeg_decompress_struct& info, const JfifByteChannel& channel);
    static void init(j_decompress_ptr info);
    static boolean fill(j_decompress_ptr info);
    static void skip(j_decompress_ptr info, long count);
    static void term(j_decompress_ptr) {}
    size_t readBlock();
};

void JfifStreamSource::init(j_decompress_ptr info)
{
    reinterpret_cast<JfifStreamSource*>(info->src)->startOfFile = true;
}

size_t JfifStreamSource::readBlock()
{
    if (channel.file) {
        const size_t got = channel.file->readAt(offset, block, kJfifBlockBytes);
        offset += int64_t(got);
        return got;
    }
    int got = 0;
    channel.stream->read(int(kJfifBlockBytes), block, got);
    // A count outside 1 to 4096 is taken as no data, which fill treats as the end of the input.
    return got > 0 && size_t(got) <= kJfifBlockBytes ? size_t(got) : 0;
}

boolean JfifStreamSource::fill(j_decompress_ptr info)
{
    auto& source = *reinterpret_cast<JfifStreamSource*>(info->src);
    size_t got = source.readBlock();
    if (got == 0) {
        // Input that is empty from the start is an error, and ERREXIT does not return; running dry
        // later is only a warning.
        if (source.startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // What was read is decoded; the missing rest is reported and ends the image.
        WARNMS(info, JWRN_JPEG_EOF);
        source.block[0] = JOCTET(0xFF);
        source.block[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    source.manager.next_input_byte = source.block;
    source.manager.bytes_in_buffer = got;
    source.startOfFile = false;
    return TRUE;
}

void JfifStreamSource::skip(j_decompress_ptr info, long count)
{
    auto& source = *reinterpret_cast<JfifStreamSource*>(info->src);
    if (count <= 0)
        return;
    // Skipping 10000 bytes with 100 buffered takes three fills: 9900, 5804, then 1708 remain, and
    // the last come off the third block, leaving 2388. Past the end each fill still supplies two
    // bytes, so the loop finishes.
    while (size_t(count) > source.manager.bytes_in_buffer) {
        count -= long(source.manager.bytes_in_buffer);
        fill(info);
    }
    source.manager.next_input_byte += count;
    source.manager.bytes_in_buffer -= size_t(count);
}

void JfifStreamSource::attach(jpeg_decompress_struct& info, const JfifByteChannel& channel)
{
    // The pool returns raw memory and runs no constructor, so the fields are set by hand.
    auto* source = static_cast<JfifStreamSource*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JfifStreamSource)));
    source->manager.init_source = init;
    source->manager.fill_input_buffer = fill;
    source->manager.skip_input_data = skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = term;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->channel = channel;
    source->offset = 0;
    source->startOfFile = true;
    info.src = &source->manager;
}

// libjpeg's destination manager over a channel: where the next block goes, and the block.
struct JfifStreamDestination {
    jpeg_destination_mgr manager;
    JfifByteChannel channel;
    int64_t offset;
    JOCTET block[kJfifBlockBytes];

    // Made in the compressor's permanent pool.
    static void attach(jpeg_compress_struct& info, const JfifByteChannel& channel);
    static void init(j_compress_ptr info);
    static boolean empty(j_compress_ptr info);
    static void term(j_compress_ptr info);
    bool writeBlock(size_t count);
};

bool JfifStreamDestination::writeBlock(size_t count)
{
    if (count == 0)
        return true;
    if (channel.file) {
        const bool written = channel.file->writeAt(offset, block, count);
        offset += int64_t(count);
        return written;
    }
    return channel.stream->write(int(count), block);
}

void JfifStreamDestination::init(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<JfifStreamDestination*>(info->dest);
    destination.manager.next_output_byte = destination.block;
    destination.manager.free_in_buffer = kJfifBlockBytes;
}

boolean JfifStreamDestination::empty(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<JfifStreamDestination*>(info->dest);
    // libjpeg calls this when the block is full, so all 4096 bytes go out without a look at
    // free_in_buffer; init then makes the block empty again.
    if (!destination.writeBlock(kJfifBlockBytes))
        ERREXIT(info, JERR_FILE_WRITE);
    init(info);
    return TRUE;
}

void JfifStreamDestination::term(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<JfifStreamDestination*>(info->dest);
    // Only the used part of the last block is written: with 4000 bytes free, 96. An untouched
    // block gives a count of 0, which writeBlock accepts without writing.
    if (!destination.writeBlock(kJfifBlockBytes - destination.manager.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

void JfifStreamDestination::attach(jpeg_compress_struct& info, const JfifByteChannel& channel)
{
    auto* destination = static_cast<JfifStreamDestination*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JfifStreamDestination)));
    destination->manager.init_destination = init;
    destination->manager.empty_output_buffer = empty;
    destination->manager.term_destination = term;
    destination->channel = channel;
    destination->offset = 0;
    info.dest = &destination->manager;
}

void throwCorruptJpeg()
{
    Pixa::throwPixa<Pixa::FormatCodecException>("Corrupt image file", Pixa::kCodecCorruptImage);
}

JfifDecompressor::JfifDecompressor(const JfifByteChannel& channel)
{
    setUpErrors(m_errors);
    m_info.err = &m_errors.standard;
    // Creation fails only for want of memory; the object is then not made.
    if (setjmp(m_errors.exit))
        throwCorruptJpeg();
    jpeg_create_decompress(&m_info);
    // From here the object exists, and a constructor that throws runs no destructor, so it is
    // destroyed by hand. This jump target dies with the constructor; later libjpeg calls need a
    // new one.
    if (setjmp(m_errors.exit)) {
        jpeg_destroy_decompress(&m_info);
        throwCorruptJpeg();
    }
    JfifStreamSource::attach(m_info, channel);
}

JfifDecompressor::~JfifDecompressor()
{
    jpeg_destroy_decompress(&m_info);
}

void JfifDecompressor::readHeader()
{
    guarded([this] {
        // Comment markers are kept only if asked for before the header is read. TRUE makes a file
        // with tables but no image an error.
        jpeg_save_markers(&m_info, JPEG_COM, 0xFFFF);
        jpeg_read_header(&m_info, TRUE);
    });
}

JfifCompressor::JfifCompressor(const JfifByteChannel& channel)
{
    setUpErrors(m_errors);
    m_info.err = &m_errors.standard;
    if (setjmp(m_errors.exit))
        throwCorruptJpeg();
    jpeg_create_compress(&m_info);
    // The second jump target replaces the first once there is something to destroy.
    if (setjmp(m_errors.exit)) {
        jpeg_destroy_compress(&m_info);
        throwCorruptJpeg();
    }
    JfifStreamDestination::attach(m_info, channel);
}

JfifCompressor::~JfifCompressor()
{
    jpeg_destroy_compress(&m_info);
}

}  // namespace PixaFormats
