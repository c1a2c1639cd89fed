#include "formats/raster/jfif/jfif_library_p.h"

#include "imaging/core/values/exceptions.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace PixaFormats {

namespace {

// Blocks of compressed data moved at a time.
constexpr size_t kBlockBytes = 4096;

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JfifErrorManager*>(info->err)->exit, 1);
}

void setUpErrors(JfifErrorManager& errors)
{
    jpeg_std_error(&errors.standard);
    errors.standard.error_exit = leaveJpeg;
}

// The source manager: the channel, where the next block comes from, and the block.
struct Source {
    jpeg_source_mgr manager;
    JfifByteChannel channel;
    int64_t offset;
    bool startOfFile;
    JOCTET block[kBlockBytes];
};

void initSource(j_decompress_ptr info)
{
    reinterpret_cast<Source*>(info->src)->startOfFile = true;
}

size_t readBlock(Source& source)
{
    if (source.channel.file) {
        const size_t got = source.channel.file->readAt(source.offset, source.block, kBlockBytes);
        source.offset += int64_t(got);
        return got;
    }
    int got = 0;
    source.channel.stream->read(int(kBlockBytes), source.block, got);
    return got > 0 && size_t(got) <= kBlockBytes ? size_t(got) : 0;
}

boolean fillInput(j_decompress_ptr info)
{
    auto& source = *reinterpret_cast<Source*>(info->src);
    size_t got = readBlock(source);
    if (got == 0) {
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

void skipInput(j_decompress_ptr info, long count)
{
    auto& source = *reinterpret_cast<Source*>(info->src);
    if (count <= 0)
        return;
    while (size_t(count) > source.manager.bytes_in_buffer) {
        count -= long(source.manager.bytes_in_buffer);
        fillInput(info);
    }
    source.manager.next_input_byte += count;
    source.manager.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

void attachSource(jpeg_decompress_struct& info, const JfifByteChannel& channel)
{
    auto* source = static_cast<Source*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(Source)));
    source->manager.init_source = initSource;
    source->manager.fill_input_buffer = fillInput;
    source->manager.skip_input_data = skipInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = termSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->channel = channel;
    source->offset = 0;
    source->startOfFile = true;
    info.src = &source->manager;
}

// The destination manager: the channel, where the next block goes, and the block.
struct Destination {
    jpeg_destination_mgr manager;
    JfifByteChannel channel;
    int64_t offset;
    JOCTET block[kBlockBytes];
};

bool writeBlock(Destination& destination, size_t count)
{
    if (count == 0)
        return true;
    if (destination.channel.file) {
        const bool written = destination.channel.file->writeAt(destination.offset, destination.block, count);
        destination.offset += int64_t(count);
        return written;
    }
    return destination.channel.stream->write(int(count), destination.block);
}

void initDestination(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<Destination*>(info->dest);
    destination.manager.next_output_byte = destination.block;
    destination.manager.free_in_buffer = kBlockBytes;
}

boolean emptyOutput(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<Destination*>(info->dest);
    if (!writeBlock(destination, kBlockBytes))
        ERREXIT(info, JERR_FILE_WRITE);
    initDestination(info);
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto& destination = *reinterpret_cast<Destination*>(info->dest);
    if (!writeBlock(destination, kBlockBytes - destination.manager.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

void attachDestination(jpeg_compress_struct& info, const JfifByteChannel& channel)
{
    auto* destination = static_cast<Destination*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(Destination)));
    destination->manager.init_destination = initDestination;
    destination->manager.empty_output_buffer = emptyOutput;
    destination->manager.term_destination = termDestination;
    destination->channel = channel;
    destination->offset = 0;
    info.dest = &destination->manager;
}

}  // namespace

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
    if (setjmp(m_errors.exit)) {
        jpeg_destroy_decompress(&m_info);
        throwCorruptJpeg();
    }
    attachSource(m_info, channel);
}

JfifDecompressor::~JfifDecompressor()
{
    jpeg_destroy_decompress(&m_info);
}

void JfifDecompressor::readHeader()
{
    guarded([this] {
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
    if (setjmp(m_errors.exit)) {
        jpeg_destroy_compress(&m_info);
        throwCorruptJpeg();
    }
    attachDestination(m_info, channel);
}

JfifCompressor::~JfifCompressor()
{
    jpeg_destroy_compress(&m_info);
}

}  // namespace PixaFormats
