#pragma once
// Three small packet kinds: keyed Metadata blocks (type 2), raw payloads (type 0) and the
// window of an embedded generation 2 image (type 7), with their readers, writers and
// handlers, and the CRC-32 the Metadata dump shows.

#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

// CRC-32 of the polynomial 0x04C11DB7, most significant bit first, no reflection, initial
// value 0 and no final XOR.
class Mg3Crc32 {
public:
    Mg3Crc32();
    uint32_t update(uint32_t crc, const void* data, std::size_t count) const;
    uint32_t compute(const void* data, std::size_t count) const { return update(0, data, count); }
    uint32_t entry(uint8_t index) const { return m_table[index]; }

private:
    std::array<uint32_t, 256> m_table;
};

// A block of bytes behind a 4-byte big-endian length.
class Mg3MetadataPacket : public Mg3Packet {
public:
    using Mg3Packet::Mg3Packet;

    void setData(std::vector<uint8_t> data) { m_data = std::move(data); }
    uint32_t length() const { return uint32_t(m_data.size()); }
    const uint8_t* data() const { return m_data.empty() ? nullptr : m_data.data(); }

    std::unique_ptr<Mg3DbObject> clone() const override;
    // Equal lengths, and the bytes equal up to the first zero both share.
    bool isEqual(const Mg3DbObject& other) const override;
    // With the georeference record's lines for subtype 3.
    std::string dump() const override;

private:
    std::vector<uint8_t> m_data;
};

class Mg3MetadataPacketReader : public Mg3BoundPacketReader<Mg3MetadataPacket> {
public:
    using Mg3BoundPacketReader::Mg3BoundPacketReader;
    // 2001 for a short read, or a block longer than the element or the stream holds.
    int32_t read(KernelStream& stream, int64_t length) override;
};

class Mg3MetadataPacketWriter : public Mg3BoundPacketWriter<Mg3MetadataPacket> {
public:
    using Mg3BoundPacketWriter::Mg3BoundPacketWriter;
    int32_t write(KernelStream& stream) override;
};

class Mg3MetadataHandler final
    : public Mg3PacketHandler<Mg3ElementType::kMetadata, Mg3MetadataPacket,
                              Mg3MetadataPacketReader, Mg3MetadataPacketWriter> {};

// The payload as it is.
class Mg3RawPacket : public Mg3Packet {
public:
    using Mg3Packet::Mg3Packet;

    void setData(std::vector<uint8_t> data) { m_data = std::move(data); }
    void getData(const uint8_t*& data, uint32_t& length) const
    {
        data = m_data.empty() ? nullptr : m_data.data();
        length = uint32_t(m_data.size());
    }

    std::unique_ptr<Mg3DbObject> clone() const override;
    // Another raw packet; the bytes compared as the Metadata packet compares them.
    bool isEqual(const Mg3DbObject& other) const override;
    std::string dump() const override { return Mg3ObjectTreeNode::dump(); }

private:
    std::vector<uint8_t> m_data;
};

class Mg3RawPacketReader : public Mg3BoundPacketReader<Mg3RawPacket> {
public:
    using Mg3BoundPacketReader::Mg3BoundPacketReader;
    // 2001 for a short read or a payload longer than the stream or 32 bits hold.
    int32_t read(KernelStream& stream, int64_t length) override;
};

class Mg3RawPacketWriter : public Mg3BoundPacketWriter<Mg3RawPacket> {
public:
    using Mg3BoundPacketWriter::Mg3BoundPacketWriter;
    int32_t write(KernelStream& stream) override;
};

class Mg3RawHandler final : public Mg3PacketHandler<Mg3ElementType::kRaw, Mg3RawPacket,
                                                    Mg3RawPacketReader, Mg3RawPacketWriter> {};

// Where an embedded generation 2 image lies in the container stream; none of its bytes
// are held.
class Mg3Mg2ImagePacket : public Mg3Packet {
public:
    using Mg3Packet::Mg3Packet;

    int64_t startOffset() const { return m_startOffset; }
    int64_t endOffset() const { return m_endOffset; }
    void setStartOffset(int64_t offset) { m_startOffset = offset; }
    void setEndOffset(int64_t offset) { m_endOffset = offset; }
    // The stream the offsets refer to (not owned), from which the image is written back.
    KernelStream* sourceStream() const { return m_source; }
    void setSourceStream(KernelStream* stream) { m_source = stream; }

    std::unique_ptr<Mg3DbObject> clone() const override;
    bool isEqual(const Mg3DbObject& other) const override;
    std::string dump() const override;

private:
    int64_t m_startOffset = 0;
    int64_t m_endOffset = 0;
    KernelStream* m_source = nullptr;
};

class Mg3Mg2ImagePacketReader : public Mg3BoundPacketReader<Mg3Mg2ImagePacket> {
public:
    using Mg3BoundPacketReader::Mg3BoundPacketReader;
    // Records the window and the stream; reads nothing.
    int32_t read(KernelStream& stream, int64_t length) override;
};

// Copies the embedded image's bytes from the stream it was read from, so a rewritten
// container keeps it; a packet built in memory without a stream writes nothing.
class Mg3Mg2ImagePacketWriter : public Mg3BoundPacketWriter<Mg3Mg2ImagePacket> {
public:
    using Mg3BoundPacketWriter::Mg3BoundPacketWriter;
    int32_t write(KernelStream& stream) override;
};

class Mg3Mg2ImageHandler final
    : public Mg3PacketHandler<Mg3ElementType::kMg2Image, Mg3Mg2ImagePacket,
                              Mg3Mg2ImagePacketReader, Mg3Mg2ImagePacketWriter> {};

}  // namespace Nimbrel
