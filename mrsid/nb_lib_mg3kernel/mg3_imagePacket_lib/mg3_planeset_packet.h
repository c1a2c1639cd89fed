#pragma once
// The fixed fields at the start of a Planeset element (type 4): how the plane data that
// follows is ordered, how lengths and data interleave, how many planes follow and, for
// the "datafirst" style, where the table of plane lengths lies.

#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Nimbrel {

class Mg3PlanesetPacket : public Mg3Packet {
public:
    using Mg3Packet::Mg3Packet;

    uint64_t numPlanes() const { return m_numPlanes; }
    void setNumPlanes(uint64_t planes) { m_numPlanes = planes; }
    Mg3PipelineOrder order() const { return m_order; }
    void setOrder(Mg3PipelineOrder order) { m_order = order; }
    Mg3OrderStyle orderStyle() const { return m_orderStyle; }
    void setOrderStyle(Mg3OrderStyle style) { m_orderStyle = style; }
    int64_t lengthOffset() const { return m_lengthOffset; }
    void setLengthOffset(int64_t offset) { m_lengthOffset = offset; }
    bool hasElementStart() const { return m_hasElementStart; }
    int64_t elementStart() const { return m_elementStart; }
    void setElementStart(int64_t position)
    {
        m_elementStart = position;
        m_hasElementStart = true;
    }

    // 10, or for the "datafirst" style 14 (version 0.0) or 18 (version 0.1).
    uint32_t fixedFieldsSize() const;

    // The length offset and element start are not carried over.
    std::unique_ptr<Mg3DbObject> clone() const override;
    // Order, style and plane count; not the length offset.
    bool isEqual(const Mg3DbObject& other) const override;
    std::string dump() const override;

private:
    uint64_t m_numPlanes = 0;
    Mg3PipelineOrder m_order = Mg3PipelineOrder::kNone;
    Mg3OrderStyle m_orderStyle = Mg3OrderStyle::kUnset;
    int64_t m_lengthOffset = 0;
    bool m_hasElementStart = false;
    int64_t m_elementStart = 0;
};

class Mg3PlanesetPacketReader : public Mg3BoundPacketReader<Mg3PlanesetPacket> {
public:
    using Mg3BoundPacketReader::Mg3BoundPacketReader;
    // 2006 for an element version other than 0.0 and 0.1, 2001 for a short read.
    int32_t read(KernelStream& stream, int64_t length) override;
};

// Loaded Planeset packets cannot be written: throws UnimplementedException.
class Mg3PlanesetPacketWriter : public Mg3PacketWriter {
public:
    explicit Mg3PlanesetPacketWriter(Mg3PlanesetPacket&) {}
    int32_t write(KernelStream& stream) override;
};

class Mg3PlanesetHandler final
    : public Mg3PacketHandler<Mg3ElementType::kPlaneset, Mg3PlanesetPacket,
                              Mg3PlanesetPacketReader, Mg3PlanesetPacketWriter> {};

}  // namespace Nimbrel
