#pragma once
// The Header element of an image (type 1): its image information, a 64-bit set of
// feature flags and, for images cut out of a larger one, the virtual image rectangle.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Nimbrel {

namespace Mg3HeaderFlags {
constexpr uint64_t kHasMSEs = uint64_t(1) << 2;
constexpr uint64_t kRectangularSubblocks = uint64_t(1) << 6;
constexpr uint64_t kVaryingBandTypes = uint64_t(1) << 8;
constexpr uint64_t kVaryingBandSizes = uint64_t(1) << 9;
constexpr uint64_t kVaryingBandClamps = uint64_t(1) << 10;
constexpr uint64_t kVirtualImageProps = uint64_t(1) << 15;
constexpr uint64_t kShiftPresent = uint64_t(1) << 17;
// Bits no file may set: 0, 6, 8 to 14 and 18 to 63.
constexpr uint64_t kRefused = 0xFFFFFFFFFFFC7F41ull;
constexpr uint64_t kNewPacket = 0x6;
}  // namespace Mg3HeaderFlags

class Mg3HeaderPacket : public Mg3Packet {
public:
    explicit Mg3HeaderPacket(const Mg3ElementDescriptor& descriptor);
    ~Mg3HeaderPacket() override;

    // Sets the virtual image flag when the record has virtual image properties; never
    // clears it.
    void setImageInfo(Mg3ImageInfo* info, bool owns);
    Mg3ImageInfo* imageInfo() const { return m_imageInfo; }
    uint8_t shift() const { return m_shift; }
    // Bit 17 follows whether the shift is 0.
    void setShift(uint8_t shift);
    uint64_t bitflags() const { return m_bitflags; }
    void setBitflags(uint64_t flags) { m_bitflags = flags; }
    bool testBit(unsigned bit) const { return (m_bitflags >> bit) & 1; }
    void setBit(unsigned bit) { m_bitflags |= uint64_t(1) << bit; }
    void clearBit(unsigned bit) { m_bitflags &= ~(uint64_t(1) << bit); }

    std::unique_ptr<Mg3DbObject> clone() const override;
    bool isEqual(const Mg3DbObject& other) const override;
    std::string dump() const override;

private:
    Mg3ImageInfo* m_imageInfo = nullptr;
    bool m_ownsImageInfo = false;
    uint8_t m_shift = 0;
    uint64_t m_bitflags = Mg3HeaderFlags::kNewPacket;
};

class Mg3HeaderPacketReader : public Mg3BoundPacketReader<Mg3HeaderPacket> {
public:
    using Mg3BoundPacketReader::Mg3BoundPacketReader;
    // 2001 for a short read or an unusable information block (among them a subblock size
    // of 0 and 64 levels or more), 2006 for flags no file may carry.
    int32_t read(KernelStream& stream, int64_t length) override;
};

class Mg3HeaderPacketWriter : public Mg3BoundPacketWriter<Mg3HeaderPacket> {
public:
    using Mg3BoundPacketWriter::Mg3BoundPacketWriter;
    // 2002 for a short write; a packet with a shift throws UnimplementedException.
    int32_t write(KernelStream& stream) override;
};

class Mg3HeaderHandler final
    : public Mg3PacketHandler<Mg3ElementType::kHeader, Mg3HeaderPacket, Mg3HeaderPacketReader,
                              Mg3HeaderPacketWriter> {};

}  // namespace Nimbrel
