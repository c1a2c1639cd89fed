/*
 * Serialises an image's header element, moving its flags, image information block and optional
 * virtual image rectangle between a stream and a packet object. The reader checks the flags first,
 * builds the image record from the block, hands it to the packet and then completes it with values
 * taken from the flags. The writer emits the same fields in the same order, so a change to the
 * layout has to be made on both sides. The flag word decides which optional fields follow the
 * block.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"

namespace Nimbrel {

namespace {

// Bits 3 to 5 of the flags, kept whole in the record's reserved byte; bits 3 and 4 are the
// width code of the reserved field in every chunk of the plane data.
constexpr unsigned kReservedShift = 3;
// The mask is 0x38. Flags of 0x1A keep 0x18 under it, which shifts down to a reserved value of 3.
constexpr uint64_t kReservedMask = uint64_t(7) << kReservedShift;

// The widest level count whose 4 × levels + 1 subbands an 8-bit count still holds.
constexpr uint8_t kMostLevels = 63;

// Only the low two bits select the width, so a reserved value of 3 gives 4 bytes and so does 7.
// The masking also keeps the index inside the table.
uint8_t reservedWidthOf(uint8_t reserved)
{
    // The plane store's chunk field: none, one, two or four bytes.
    static constexpr uint8_t kWidths[4] = {0, 1, 2, 4};
    return kWidths[reserved & 3];
}

// Precision 15 denotes signed 16-bit samples, whose sign bit is not counted. A precision without a
// case here yields kNone, which makes the caller reject the block.
Mg3DataType dataTypeOfPrecision(uint8_t precision)
{
    switch (precision) {
    case 8:
        return Mg3DataType::kUint8;
    case 15:
        return Mg3DataType::kSint16;
    case 16:
        return Mg3DataType::kUint16;
    default:
        return Mg3DataType::kNone;
    }
}

// Returns null alike for an element version other than 0.0, a short read and an unusable value;
// the packet reader reports all three as a read failure.
std::unique_ptr<Mg3ImageInfo> readImageInfoBlock(KernelStream& stream,
                                                 const Mg3ElementDescriptor& descriptor)
{
    if (descriptor.versionMajor != 0 || descriptor.versionMinor != 0)
        return nullptr;
    uint32_t width, height;
    uint8_t levels, planes, precision, input, wavelet, transform, kernel, bac;
    uint16_t components, subblockSize;
    int32_t rangeMin, rangeMax;
    uint32_t boundary;
    // The chain stops at the first failed read, and its order is the order of the fields in the
    // stream. It must match writeImageInfoBlock field by field, including the boundary condition,
    // which takes 32 bits where the other enumerations take 8.
    if (!mg3Read(stream, width) || !mg3Read(stream, height) || !mg3Read(stream, levels) ||
        !mg3Read(stream, components) || !mg3Read(stream, planes) ||
        !mg3Read(stream, subblockSize) || !mg3Read(stream, precision) ||
        !mg3Read(stream, rangeMin) || !mg3Read(stream, rangeMax) || !mg3Read(stream, input) ||
        !mg3Read(stream, wavelet) || !mg3Read(stream, transform) ||
        !mg3Read(stream, boundary) || !mg3Read(stream, kernel) || !mg3Read(stream, bac))
        return nullptr;
    const Mg3DataType type = dataTypeOfPrecision(precision);
    if (type == Mg3DataType::kNone || bac == 0 || bac > 5)
        return nullptr;
    // A subblock size of 0 has no grid, and from 64 levels on the subband count wraps.
    if (subblockSize == 0 || levels > kMostLevels)
        return nullptr;
    return std::make_unique<Mg3ImageInfo>(
        descriptor.imageNumber, false, width, height, levels, components, planes, subblockSize,
        type, rangeMin, rangeMax, Mg3ColorSpace(input), Mg3ColorSpace(wavelet),
        Mg3ColorTransform(transform), Mg3KernelType(kernel), 0, Mg3SubblockSubtype::kClassic,
        Mg3BacType(bac), Mg3BoundaryCondition(boundary), 0, 0, false, Mg3PipelineOrder::kNone,
        Mg3OrderStyle::kUnset);
}

// Stops at the first field that fails, so a false result can leave part of the block in the
// stream. The precision is derived from the data type rather than stored in the record.
bool writeImageInfoBlock(KernelStream& stream, const Mg3ImageInfo& info)
{
    return mg3Write(stream, info.width) && mg3Write(stream, info.height) &&
           mg3Write(stream, info.numLevels) && mg3Write(stream, info.numComponents) &&
           mg3Write(stream, info.numPlanes) && mg3Write(stream, info.subblockSize) &&
           mg3Write(stream, mg3PrecisionBits(info.dataType)) &&
           mg3Write(stream, info.dynamicRangeMin) && mg3Write(stream, info.dynamicRangeMax) &&
           mg3Write(stream, uint8_t(info.inputColorSpace)) &&
           mg3Write(stream, uint8_t(info.waveletColorSpace)) &&
           mg3Write(stream, uint8_t(info.colorTransform)) &&
           mg3Write(stream, uint32_t(info.boundaryConditions)) &&
           mg3Write(stream, uint8_t(info.kernelType)) && mg3Write(stream, uint8_t(info.bacType));
}

}  // namespace

Mg3HeaderPacket::Mg3HeaderPacket(const Mg3ElementDescriptor& descriptor) : Mg3Packet(descriptor) {}

// A record set with owns false is left alone here, so its real owner must keep it alive as long as
// this packet uses it.
Mg3HeaderPacket::~Mg3HeaderPacket()
{
    if (m_ownsImageInfo)
        delete m_imageInfo;
}

// Passing the pointer already held does not delete it, which lets a caller change just the
// ownership. A different pointer releases the old record first if the packet owned it.
void Mg3HeaderPacket::setImageInfo(Mg3ImageInfo* info, bool owns)
{
    if (m_ownsImageInfo && m_imageInfo != info)
        delete m_imageInfo;
    m_imageInfo = info;
    m_ownsImageInfo = owns;
    if (info && info->hasVirtualImageProps)
        m_bitflags |= Mg3HeaderFlags::kVirtualImageProps;
}

// A nonzero shift sets the flag that makes the writer throw. setBitflags can change the same bit
// without touching m_shift, so code using both has to keep them in step.
void Mg3HeaderPacket::setShift(uint8_t shift)
{
    m_shift = shift;
    if (shift)
        m_bitflags |= Mg3HeaderFlags::kShiftPresent;
    else
        m_bitflags &= ~Mg3HeaderFlags::kShiftPresent;
}

// The copy gets its own record and owns it, even when this packet only borrows its one. The flags
// are copied last because setImageInfo may already have raised the virtual image bit in the copy.
std::unique_ptr<Mg3DbObject> Mg3HeaderPacket::clone() const
{
    auto copy = std::make_unique<Mg3HeaderPacket>(descriptor());
    if (m_imageInfo)
        copy->setImageInfo(new Mg3ImageInfo(*m_imageInfo), true);
    copy->m_shift = m_shift;
    copy->m_bitflags = m_bitflags;
    return copy;
}

bool Mg3HeaderPacket::isEqual(const Mg3DbObject& other) const
{
    const auto* packet = dynamic_cast<const Mg3HeaderPacket*>(&other);
    if (!packet || packet->type() != Mg3ElementType::kHeader)
        return false;
    if (m_shift != packet->m_shift || m_bitflags != packet->m_bitflags)
        return false;
    // With at least one record absent, comparing the pointers is enough: two nulls are equal, and
    // a null never equals a record. Otherwise the contents are compared, not the addresses.
    if (!m_imageInfo || !packet->m_imageInfo)
        return m_imageInfo == packet->m_imageInfo;
    return *m_imageInfo == *packet->m_imageInfo;
}

std::string Mg3HeaderPacket::dump() const
{
    std::string text = Mg3ObjectTreeNode::dump();
    if (m_imageInfo)
        text += m_imageInfo->dump();
    text += mg3DumpLine("bitflags", Mg3Hex64{m_bitflags});
    text += mg3DumpLine("has_MSEs", testBit(2));
    text += mg3DumpLine("use_rectangular_subblocks", testBit(6));
    text += mg3DumpLine("use_varying_band_types", testBit(8));
    text += mg3DumpLine("use_varying_band_sizes", testBit(9));
    text += mg3DumpLine("use_varying_band_clamps", testBit(10));
    text += mg3DumpLine("has_VirtualImageProps", testBit(15));
    // The bit alone is not enough: it can be set on a packet whose record is absent or has no
    // virtual properties.
    if (testBit(15) && m_imageInfo && m_imageInfo->hasVirtualImageProps) {
        const Mg3Support& support = m_imageInfo->virtualSupport;
        text += mg3DumpLine("virtual support x left", support.xLeft);
        text += mg3DumpLine("virtual support y top", support.yTop);
        text += mg3DumpLine("virtual support x right", support.xRight);
        text += mg3DumpLine("virtual support y bottom", support.yBottom);
        text += mg3DumpLine("virtual number of levels",
                            uint8_t(m_imageInfo->numLevels - m_imageInfo->levelsRemoved));
        text += mg3DumpLine("number of levels removed", m_imageInfo->levelsRemoved);
    }
    text += mg3DumpLine("shift", m_shift);
    return text;
}

// The stream must stand at the flags, just behind the element header. The flags reach the packet
// only on success, but the record is attached earlier and stays attached if a later step fails.
int32_t Mg3HeaderPacketReader::read(KernelStream& stream, int64_t)
{
    uint64_t flags;
    if (!mg3Read(stream, flags))
        return Mg3Status::kReadFailure;
    if (flags & Mg3HeaderFlags::kRefused)
        return Mg3Status::kInvalidData;
    std::unique_ptr<Mg3ImageInfo> info = readImageInfoBlock(stream, m_packet.descriptor());
    if (!info)
        return Mg3Status::kReadFailure;
    // Ownership passes to the packet here, while the raw pointer stays usable for filling in the
    // remaining fields.
    Mg3ImageInfo* record = info.release();
    m_packet.setImageInfo(record, true);
    if (flags & Mg3HeaderFlags::kVirtualImageProps) {
        Mg3Support support;
        uint8_t removed;
        if (!mg3Read(stream, support.xLeft) || !mg3Read(stream, support.yTop) ||
            !mg3Read(stream, support.xRight) || !mg3Read(stream, support.yBottom) ||
            !mg3Read(stream, removed))
            return Mg3Status::kReadFailure;
        record->virtualSupport = support;
        record->levelsRemoved = removed;
        record->hasVirtualImageProps = true;
    } else {
        record->hasVirtualImageProps = false;
    }
    record->hasMSEs = flags & Mg3HeaderFlags::kHasMSEs;
    record->reserved = uint8_t((flags & kReservedMask) >> kReservedShift);
    record->reservedWidth = reservedWidthOf(record->reserved);
    // Bit 17 is not part of kRefused, so an element with a shift passes the first check and is
    // turned away here, with the same status.
    if (flags & Mg3HeaderFlags::kShiftPresent)
        return Mg3Status::kInvalidData;
    m_packet.setShift(0);
    // Replaces the whole flag word, including the defaults of a new packet and whatever
    // setImageInfo and setShift changed, so it has to come after them.
    m_packet.setBitflags(flags);
    return Mg3Status::kSuccess;
}

int32_t Mg3HeaderPacketWriter::write(KernelStream& stream)
{
    const Mg3ImageInfo* info = m_packet.imageInfo();
    if (!info)
        return Mg3Status::kWriteFailure;
    // Works on a local copy: the record decides the MSE bit in the stream, and the packet's own
    // flags stay unchanged. Bits 3 to 5 also come from this word, so altering the record's
    // reserved byte alone does not alter what is written.
    uint64_t flags = m_packet.bitflags();
    if (info->hasMSEs)
        flags |= Mg3HeaderFlags::kHasMSEs;
    else
        flags &= ~Mg3HeaderFlags::kHasMSEs;
    if (!mg3Write(stream, flags) || !writeImageInfoBlock(stream, *info))
        return Mg3Status::kWriteFailure;
    // The packet's flag governs this part, not the record's hasVirtualImageProps, so that the flag
    // word just written agrees with the fields that follow it.
    if (m_packet.bitflags() & Mg3HeaderFlags::kVirtualImageProps) {
        const Mg3Support& support = info->virtualSupport;
        if (!mg3Write(stream, support.xLeft) || !mg3Write(stream, support.yTop) ||
            !mg3Write(stream, support.xRight) || !mg3Write(stream, support.yBottom) ||
            !mg3Write(stream, info->levelsRemoved))
            return Mg3Status::kWriteFailure;
    }
    if (m_packet.bitflags() & Mg3HeaderFlags::kShiftPresent)
        throw UnimplementedException("mg3_headerPacketWriter", 191);
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
