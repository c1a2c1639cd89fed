/*
 * Copies, compares, dumps, reads and writes the metadata, raw and embedded generation 2 image
 * packets. Each reader fills the packet it was given from a stream, and each writer puts that
 * packet's content back in the same layout. Metadata is a 32-bit byte count followed by the bytes,
 * and raw data is the bytes alone. An image packet holds no bytes, just a range and a pointer to
 * its source stream, from which the writer copies later.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"

#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

namespace {

// Equal up to the first zero byte both hold, as the packets have always compared.
bool sameBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
        // Bytes after a shared zero do not count: 5, 0, 1 equals 5, 0, 9, though blocks of
        // different sizes are never equal.
        if (a[i] == 0)
            break;
    }
    return true;
}

// Reads count bytes after checking that the stream holds them, so that a length taken
// from the file never sizes an allocation the file cannot back.
int32_t readBlock(KernelStream& stream, int64_t count, std::vector<uint8_t>& block)
{
    const int64_t left = mg3BytesLeft(stream);
    // The upper limit keeps the count within the 32 bits that the stream's read takes, so the cast
    // below loses nothing.
    if (count < 0 || left < 0 || count > left || count > int64_t(UINT32_MAX))
        return Mg3Status::kReadFailure;
    block.assign(std::size_t(count), 0);
    if (count && stream.read(block.data(), uint32_t(count)) != uint32_t(count))
        return Mg3Status::kReadFailure;
    return Mg3Status::kSuccess;
}

// The stream's end position, the position kept; -1 when it cannot be had.
int64_t endOf(KernelStream& stream)
{
    const int64_t position = stream.tell();
    const int64_t left = mg3BytesLeft(stream);
    return position < 0 || left < 0 ? -1 : position + left;
}

}  // namespace

Mg3Crc32::Mg3Crc32()
{
    // One entry per value of the leading byte, highest bit first. For 1, seven shifts bring the
    // bit to the top and the eighth drops it and leaves 0x04C11DB7.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        m_table[i] = c;
    }
}

// Takes and returns the running value with no final step, so a block can be fed in pieces by
// passing each result to the next call. From 0, a single byte 1 gives table entry 1, 0x04C11DB7.
uint32_t Mg3Crc32::update(uint32_t crc, const void* data, std::size_t count) const
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ m_table[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

std::unique_ptr<Mg3DbObject> Mg3MetadataPacket::clone() const
{
    auto copy = std::make_unique<Mg3MetadataPacket>(descriptor());
    copy->m_data = m_data;
    return copy;
}

// The descriptor's key takes no part, so packets stored under different keys are equal when their
// blocks are.
bool Mg3MetadataPacket::isEqual(const Mg3DbObject& other) const
{
    const auto* packet = dynamic_cast<const Mg3MetadataPacket*>(&other);
    return packet && packet->type() == Mg3ElementType::kMetadata && sameBlock(m_data, packet->m_data);
}

std::string Mg3MetadataPacket::dump() const
{
    std::string text = Mg3ObjectTreeNode::dump();
    text += mg3DumpLine("length", length());
    text += mg3DumpLine("checksum", Mg3Hex32{Mg3Crc32().compute(m_data.data(), m_data.size())});
    // Subtype 3 is the georeference record, parsed here from the packet's own bytes without a
    // copy. The status of the parse is not looked at, so the dump shows whatever the record holds
    // afterwards.
    if (descriptor().subType == 3) {
        KernelBufferStream stream;
        stream.setBuffer(const_cast<uint8_t*>(m_data.data()), length());
        Mg3GeoInfo geo;
        geo.read(stream);
        text += geo.dump();
    }
    return text;
}

int32_t Mg3MetadataPacketReader::read(KernelStream& stream, int64_t length)
{
    uint32_t count;
    if (!mg3Read(stream, count))
        return Mg3Status::kReadFailure;
    // The block lies inside its element.
    if (length >= 0 && int64_t(count) > length - 4)
        return Mg3Status::kReadFailure;
    std::vector<uint8_t> block;
    if (const int32_t status = readBlock(stream, count, block))
        return status;
    // Reached after a complete read, so a failure leaves the packet's earlier content in place.
    m_packet.setData(std::move(block));
    return Mg3Status::kSuccess;
}

// An empty block is written as the count 0 alone, which the reader turns back into an empty
// packet.
int32_t Mg3MetadataPacketWriter::write(KernelStream& stream)
{
    const uint32_t count = m_packet.length();
    if (!mg3Write(stream, count) || (count && stream.write(m_packet.data(), count) != count))
        return Mg3Status::kWriteFailure;
    return Mg3Status::kSuccess;
}

std::unique_ptr<Mg3DbObject> Mg3RawPacket::clone() const
{
    auto copy = std::make_unique<Mg3RawPacket>(descriptor());
    copy->m_data = m_data;
    return copy;
}

bool Mg3RawPacket::isEqual(const Mg3DbObject& other) const
{
    const auto* packet = dynamic_cast<const Mg3RawPacket*>(&other);
    return packet && packet->type() == Mg3ElementType::kRaw && sameBlock(m_data, packet->m_data);
}

int32_t Mg3RawPacketReader::read(KernelStream& stream, int64_t length)
{
    // The bytes carry no count of their own, so -1 takes everything up to the end of the stream.
    // Any other negative length fails in readBlock.
    if (length == -1) {
        length = mg3BytesLeft(stream);
        if (length < 0)
            return Mg3Status::kReadFailure;
    }
    std::vector<uint8_t> block;
    if (const int32_t status = readBlock(stream, length, block))
        return status;
    m_packet.setData(std::move(block));
    return Mg3Status::kSuccess;
}

int32_t Mg3RawPacketWriter::write(KernelStream& stream)
{
    const uint8_t* data;
    uint32_t length;
    m_packet.getData(data, length);
    if (length && stream.write(data, length) != length)
        return Mg3Status::kWriteFailure;
    return Mg3Status::kSuccess;
}

std::unique_ptr<Mg3DbObject> Mg3Mg2ImagePacket::clone() const
{
    auto copy = std::make_unique<Mg3Mg2ImagePacket>(descriptor());
    copy->m_startOffset = m_startOffset;
    copy->m_endOffset = m_endOffset;
    // The copy points to the same stream and duplicates no image data, so that stream must outlive
    // both packets.
    copy->m_source = m_source;
    return copy;
}

bool Mg3Mg2ImagePacket::isEqual(const Mg3DbObject& other) const
{
    const auto* packet = dynamic_cast<const Mg3Mg2ImagePacket*>(&other);
    return packet && packet->type() == Mg3ElementType::kMg2Image &&
           packet->m_startOffset == m_startOffset && packet->m_endOffset == m_endOffset;
}

std::string Mg3Mg2ImagePacket::dump() const
{
    return Mg3ObjectTreeNode::dump() + mg3DumpLine("startOffset", m_startOffset) +
           mg3DumpLine("endOffset", m_endOffset);
}

// Notes where the image lies without reading it. The packet keeps a pointer to the stream, which
// must stay alive until the packet is written or dropped.
int32_t Mg3Mg2ImagePacketReader::read(KernelStream& stream, int64_t length)
{
    const int64_t position = stream.tell();
    if (position < 0)
        return Mg3Status::kReadFailure;
    m_packet.setStartOffset(position);
    if (length == -1) {
        const int64_t end = endOf(stream);
        if (end < 0)
            return Mg3Status::kReadFailure;
        m_packet.setEndOffset(end);
    } else {
        // Checked before the addition, because position + length past INT64_MAX would overflow.
        if (length < 0 || length > INT64_MAX - position)
            return Mg3Status::kReadFailure;
        m_packet.setEndOffset(position + length);
    }
    m_packet.setSourceStream(&stream);
    return Mg3Status::kSuccess;
}

int32_t Mg3Mg2ImagePacketWriter::write(KernelStream& stream)
{
    KernelStream* source = m_packet.sourceStream();
    const int64_t count = m_packet.endOffset() - m_packet.startOffset();
    // A packet without a source or with an empty range writes nothing and counts as a success.
    if (!source || count <= 0)
        return Mg3Status::kSuccess;
    // The source may be in use elsewhere, so its position is noted here and put back after the
    // copy.
    const int64_t saved = source->tell();
    if (saved < 0)
        return Mg3Status::kPositionFailure;
    if (const int32_t status = source->seek(m_packet.startOffset(), kSeekFromStart))
        return status;
    const int32_t copied = copyKernelStreamRange(stream, *source, uint64_t(count));
    // Restored before the copy's result is checked, so a failed copy puts the position back too. A
    // failure to restore is reported when the copy itself went well.
    const int32_t restored = source->seek(saved, kSeekFromStart);
    if (copied != 0)
        return Mg3Status::kWriteFailure;
    return restored;
}

}  // namespace Nimbrel
