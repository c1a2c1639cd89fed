/*
 * Reads, copies, compares and prints the leading fields of a planeset element. The reader records
 * where the element starts, takes the order, style and plane count, and reads a length offset only
 * for the data-first style. The minor version sets that offset's width, and fixedFieldsSize
 * mirrors the same choices. Writing always throws.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"

namespace Nimbrel {

// Order and style take one byte each and the plane count eight, which makes 10. The data-first
// offset adds 4 bytes in version 0.0 and 8 in version 0.1.
uint32_t Mg3PlanesetPacket::fixedFieldsSize() const
{
    if (m_orderStyle != Mg3OrderStyle::kDataFirst || versionMajor() != 0)
        return 10;
    switch (versionMinor()) {
    case 0:
        return 14;
    case 1:
        return 18;
    default:
        return 10;
    }
}

std::unique_ptr<Mg3DbObject> Mg3PlanesetPacket::clone() const
{
    auto copy = std::make_unique<Mg3PlanesetPacket>(descriptor());
    copy->m_order = m_order;
    copy->m_orderStyle = m_orderStyle;
    copy->m_numPlanes = m_numPlanes;
    return copy;
}

bool Mg3PlanesetPacket::isEqual(const Mg3DbObject& other) const
{
    const auto* packet = dynamic_cast<const Mg3PlanesetPacket*>(&other);
    return packet && packet->type() == Mg3ElementType::kPlaneset && packet->m_order == m_order &&
           packet->m_orderStyle == m_orderStyle && packet->m_numPlanes == m_numPlanes;
}

std::string Mg3PlanesetPacket::dump() const
{
    std::string text = Mg3ObjectTreeNode::dump();
    text += mg3DumpLine("order", mg3PipelineOrderName(m_order));
    text += mg3DumpLine("order_style", mg3OrderStyleName(m_orderStyle));
    text += mg3DumpLine("num_planes", m_numPlanes);
    text += mg3DumpLine("length_offset", m_lengthOffset);
    return text;
}

int32_t Mg3PlanesetPacketReader::read(KernelStream& stream, int64_t)
{
    const Mg3ElementDescriptor& descriptor = m_packet.descriptor();
    if (descriptor.versionMajor != 0 || descriptor.versionMinor > 1)
        return Mg3Status::kInvalidData;
    const int64_t position = stream.tell();
    if (position < 0)
        return Mg3Status::kReadFailure;
    // The stream must stand just behind the element header: at position 120 with a 20-byte header,
    // the element starts at 100.
    m_packet.setElementStart(position - descriptor.headerLength);
    uint8_t order;
    uint8_t style;
    uint64_t planes;
    if (!mg3Read(stream, order) || !mg3Read(stream, style) || !mg3Read(stream, planes))
        return Mg3Status::kReadFailure;
    m_packet.setOrder(Mg3PipelineOrder(order));
    m_packet.setOrderStyle(Mg3OrderStyle(style));
    m_packet.setNumPlanes(planes);
    if (m_packet.orderStyle() != Mg3OrderStyle::kDataFirst)
        return Mg3Status::kSuccess;
    // Version 0.0 stores a signed 32-bit offset, which is widened to the 64 bits the packet keeps.
    if (descriptor.versionMinor == 0) {
        int32_t offset;
        if (!mg3Read(stream, offset))
            return Mg3Status::kReadFailure;
        m_packet.setLengthOffset(offset);
    } else {
        int64_t offset;
        if (!mg3Read(stream, offset))
            return Mg3Status::kReadFailure;
        m_packet.setLengthOffset(offset);
    }
    return Mg3Status::kSuccess;
}

int32_t Mg3PlanesetPacketWriter::write(KernelStream&)
{
    throw UnimplementedException("mg3_planesetPacketWriter", 57);
}

}  // namespace Nimbrel
