#pragma once
// The MG3 forge: writes generation 3 containers for tests. Containers go through the
// library's own writers (element headers with 8-byte lengths, Header and Metadata packets);
// Planeset, MG2Image and any other bodies are written as the bytes given.

#include "mrsid/kit/kernel_stream.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PixaTest {

using Bytes = std::vector<uint8_t>;

// A kernel stream over bytes in memory with 64-bit positions. It counts its reads and
// the bytes they deliver, and can be told to accept only so many bytes of writes.
class MemoryKernelStream : public Nimbrel::KernelStream {
public:
    MemoryKernelStream() = default;
    explicit MemoryKernelStream(Bytes bytes) : m_bytes(std::move(bytes)) {}

    bool isEOF() override { return m_endOfFile; }
    bool isOpen() override { return true; }
    int32_t open() override { return 0; }
    int32_t close() override { return 0; }
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override { return m_position; }
    // A copy of the bytes at position 0.
    Nimbrel::KernelStream* duplicate() override { return new MemoryKernelStream(m_bytes); }
    int32_t getLastError() override { return 0; }

    const Bytes& bytes() const { return m_bytes; }
    uint64_t bytesRead() const { return m_bytesRead; }
    uint64_t reads() const { return m_reads; }
    // The most bytes one read asked for.
    uint32_t largestRead() const { return m_largestRead; }
    void setWriteLimit(uint64_t limit) { m_writeLimit = limit; }

private:
    Bytes m_bytes;
    int64_t m_position = 0;
    bool m_endOfFile = false;
    uint64_t m_bytesRead = 0;
    uint64_t m_reads = 0;
    uint32_t m_largestRead = 0;
    uint64_t m_writeLimit = UINT64_MAX;
    uint64_t m_written = 0;
};

// An 8-bit RGB image information record with the common choices of the format.
Nimbrel::Mg3ImageInfo forgeImageInfo(uint32_t imageNumber, uint32_t width, uint32_t height,
                                     uint8_t levels, uint16_t subblockSize = 64);

// A database ready to read any container: Metadata and raw handlers, then Header,
// MG2Image and Planeset.
std::unique_ptr<Nimbrel::Mg3PacketDatabase> forgeReadingDatabase();

class Mg3Forge {
public:
    Mg3Forge();
    ~Mg3Forge();

    Mg3Forge& version(const Nimbrel::Mg3FileVersion& version);
    Mg3Forge& header(const Nimbrel::Mg3ImageInfo& info, uint64_t bitflags = 0x6);
    Mg3Forge& metadata(uint32_t subType, uint32_t subSubType, uint32_t imageNumber, Bytes block);
    // The georeference record of the image (key 3, 0, image number).
    Mg3Forge& geoInfo(uint32_t imageNumber, const Nimbrel::Mg3GeoInfo& geo);
    Mg3Forge& planeset(uint32_t imageNumber, uint8_t versionMinor, Bytes body);
    Mg3Forge& mg2Image(uint32_t imageNumber, Bytes body);
    // Any element with the body as given.
    Mg3Forge& element(const Nimbrel::Mg3ElementDescriptor& descriptor, Bytes body);

    // The whole container, signature first.
    Bytes bytes();

private:
    std::unique_ptr<Nimbrel::Mg3PacketDatabase> m_database;
};

}  // namespace PixaTest
