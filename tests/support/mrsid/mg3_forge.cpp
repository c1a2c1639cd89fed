/*
 * Assembles MG3 containers in memory and provides the stream they are written to and read back
 * from. Each building call on the forge hands the packet database a setting, a packet or a raw
 * element and returns the forge for chaining; bytes() then has the database write itself into a
 * fresh MemoryKernelStream. Bodies given as plain bytes travel through element and BytesSource,
 * while geoInfo first serialises its record through a temporary stream and passes on the result as
 * metadata.
 */
#include "mg3_forge.h"

#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace PixaTest {

using namespace Nimbrel;

namespace {

// Owns the body, because the database asks for it through writeTo, after the caller's buffer may
// be gone. A short write becomes a status, so a full stream is not mistaken for success.
class BytesSource : public Mg3PayloadSource {
public:
    explicit BytesSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    int32_t writeTo(KernelStream& stream) override
    {
        const auto count = uint32_t(m_bytes.size());
        return stream.write(m_bytes.data(), count) == count ? 0 : Mg3Status::kWriteFailure;
    }

private:
    Bytes m_bytes;
};

}  // namespace

uint32_t MemoryKernelStream::read(void* buffer, uint32_t count)
{
    const int64_t size = int64_t(m_bytes.size());
    // A seek may leave the position beyond the end, so that case is tested before subtracting.
    // With 10 bytes, position 8 and count 4, the read takes 2.
    const uint32_t taken =
        m_position >= size ? 0 : uint32_t(std::min<int64_t>(count, size - m_position));
    if (taken)
        std::memcpy(buffer, m_bytes.data() + m_position, taken);
    m_position += taken;
    m_bytesRead += taken;
    ++m_reads;
    // Records the size requested, not the size delivered, so an oversized request near the end
    // still shows.
    m_largestRead = std::max(m_largestRead, count);
    // Only a short read sets the flag: reading exactly up to the last byte leaves it false until
    // the next attempt.
    m_endOfFile = taken < count;
    return taken;
}

uint32_t MemoryKernelStream::write(const void* buffer, uint32_t count)
{
    // The limit covers all writes together, overwrites included: with a limit of 10 and 8 already
    // written, a write of 5 takes 2.
    const uint32_t taken = uint32_t(std::min<uint64_t>(count, m_writeLimit - m_written));
    if (taken == 0)
        return 0;
    // Growing only past the current end lets a write after a backward seek overwrite in place. A
    // gap left by a seek beyond the end is filled with zeros.
    if (uint64_t(m_position) + taken > m_bytes.size())
        m_bytes.resize(std::size_t(m_position) + taken);
    std::memcpy(m_bytes.data() + m_position, buffer, taken);
    m_position += taken;
    m_written += taken;
    return taken;
}

int32_t MemoryKernelStream::seek(int64_t offset, int32_t origin)
{
    int64_t base = 0;
    if (origin == kSeekFromCurrent)
        base = m_position;
    else if (origin == kSeekFromEnd)
        base = int64_t(m_bytes.size());
    else if (origin != kSeekFromStart)
        return 1;
    // The overflow test comes before the sum. The base is never negative, so only a positive
    // offset can overflow. A refused seek leaves the position and the end flag as they were.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return 1;
    m_position = base + offset;
    m_endOfFile = false;
    return 0;
}

Mg3ImageInfo forgeImageInfo(uint32_t imageNumber, uint32_t width, uint32_t height, uint8_t levels,
                            uint16_t subblockSize)
{
    return Mg3ImageInfo(imageNumber, false, width, height, levels, 3, 8, subblockSize,
                        Mg3DataType::kUint8, 0, 255, Mg3ColorSpace::kRgb, Mg3ColorSpace::kYiq,
                        Mg3ColorTransform::kRgbToYiq, Mg3KernelType::k97HV, 0,
                        Mg3SubblockSubtype::kClassic, Mg3BacType::kMq,
                        Mg3BoundaryCondition::kReflective, 0, 0, false, Mg3PipelineOrder::kNone,
                        Mg3OrderStyle::kUnset);
}

std::unique_ptr<Mg3PacketDatabase> forgeReadingDatabase()
{
    auto database = std::make_unique<Mg3PacketDatabase>();
    database->init();
    database->addHandler(std::make_unique<Mg3HeaderHandler>());
    database->addHandler(std::make_unique<Mg3Mg2ImageHandler>());
    database->addHandler(std::make_unique<Mg3PlanesetHandler>());
    return database;
}

Mg3Forge::Mg3Forge() : m_database(forgeReadingDatabase()) {}

Mg3Forge::~Mg3Forge() = default;

Mg3Forge& Mg3Forge::version(const Mg3FileVersion& version)
{
    m_database->setVersion(version);
    return *this;
}

Mg3Forge& Mg3Forge::header(const Mg3ImageInfo& info, uint64_t bitflags)
{
    auto packet = std::make_unique<Mg3HeaderPacket>(
        Mg3ElementDescriptor(Mg3ElementType::kHeader, 0, 0, info.imageNumber, 0, 0));
    packet->setBitflags(bitflags);
    // The packet gets its own heap copy, so the caller's info need not outlive this call.
    packet->setImageInfo(new Mg3ImageInfo(info), true);
    m_database->addPacket(nullptr, std::move(packet));
    return *this;
}

Mg3Forge& Mg3Forge::metadata(uint32_t subType, uint32_t subSubType, uint32_t imageNumber,
                             Bytes block)
{
    auto packet = std::make_unique<Mg3MetadataPacket>(
        Mg3ElementDescriptor(Mg3ElementType::kMetadata, subType, subSubType, imageNumber, 0, 0));
    packet->setData(std::move(block));
    m_database->addPacket(nullptr, std::move(packet));
    return *this;
}

Mg3Forge& Mg3Forge::geoInfo(uint32_t imageNumber, const Mg3GeoInfo& geo)
{
    MemoryKernelStream record;
    if (geo.write(record) != 0)
        throw std::runtime_error("the georeference record does not write");
    return metadata(3, 0, imageNumber, record.bytes());
}

// The body is not checked against the header's image information; keeping the two consistent is up
// to the caller.
Mg3Forge& Mg3Forge::planeset(uint32_t imageNumber, uint8_t versionMinor, Bytes body)
{
    return element(
        Mg3ElementDescriptor(Mg3ElementType::kPlaneset, 0, 0, imageNumber, 0, versionMinor),
        std::move(body));
}

Mg3Forge& Mg3Forge::mg2Image(uint32_t imageNumber, Bytes body)
{
    return element(Mg3ElementDescriptor(Mg3ElementType::kMg2Image, 0, 0, imageNumber, 0, 0),
                   std::move(body));
}

Mg3Forge& Mg3Forge::element(const Mg3ElementDescriptor& descriptor, Bytes body)
{
    m_database->addIndirectStream(nullptr, descriptor, std::make_unique<BytesSource>(std::move(body)));
    return *this;
}

Bytes Mg3Forge::bytes()
{
    MemoryKernelStream out;
    // A failed write throws, so a container that is returned was written to its end.
    if (const int32_t status = m_database->write(out))
        throw std::runtime_error("the forge cannot write its container: " + std::to_string(status));
    return out.bytes();
}

}  // namespace PixaTest
