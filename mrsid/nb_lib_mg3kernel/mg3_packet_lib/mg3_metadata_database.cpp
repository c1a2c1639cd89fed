/*
 * Loads an image's classical metadata into the database at construction. The payload travels from
 * the container into a kernel memory stream, from there into a compat scratch stream, and then
 * through the classical table into the records. The scratch stream exists because the table reads
 * from a compat stream. The two probes and the pixel fill stand apart from this and share no state
 * with the class.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_metadata_database.h"

#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/mg3_classical_metadata.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_compat_copy.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"

#include <cstring>

namespace Nimbrel {

namespace {

constexpr uint32_t kClassicalPacketUnreadable = makeStatus(1, 422);  // [4][2423]
constexpr uint32_t kCannotOpenStream = makeStatus(4, 9);              // [4][4009]
constexpr int32_t kNoMemoryStream = 1;
constexpr int32_t kNoScratchStream = 1;

const Mg3PacketKey kClassicalKey{1, 0, 0};

// Closes and deletes a scratch stream unless it was handed on.
struct ScratchHolder {
    CompatStream* stream = nullptr;
    ~ScratchHolder() { closeScratchCompatStream(stream); }
};

}  // namespace

Mg3MetadataDatabase::Mg3MetadataDatabase(Mg3Image& image) : m_image(&image)
{
    MG3ClassicalMetadata table;
    ScratchHolder scratch;
    if (openClassicalPacket(scratch.stream) != 0)
        throw Exception(kClassicalPacketUnreadable);
    // Success without a stream means that the container has no such packet, and the database stays
    // empty.
    if (!scratch.stream)
        return;
    if (table.read(*scratch.stream) < 0)
        throw Exception(kClassicalPacketUnreadable);
    addClassicalRecords(table.getTable());
    // Closed explicitly so that a failure can be reported, which a destructor could not do. The
    // pointer is null afterwards, so the holder does nothing more.
    if (closeScratchCompatStream(scratch.stream) != 0)
        throw Exception(kClassicalPacketUnreadable);
}

Mg3MetadataDatabase::~Mg3MetadataDatabase() = default;

int32_t Mg3MetadataDatabase::openClassicalPacket(CompatStream*& stream)
{
    stream = nullptr;
    Mg3MetadataReader reader(m_image->container());
    if (const int32_t status = reader.open())
        return status;
    if (!reader.contains(kClassicalKey))
        return 0;
    KernelStream* payload = newKernelMemoryStream();
    if (!payload)
        return kNoMemoryStream;
    int32_t status = reader.get(kClassicalKey, *payload);
    // The payload was written up to the stream's current position, and the copy below starts at
    // that position, so it has to go back to the start first.
    if (status == 0)
        status = payload->seek(0, kSeekFromStart);
    ScratchHolder scratch;
    if (status == 0) {
        // Without a scratch stream the packet cannot be read: a failure, never an image
        // without metadata.
        scratch.stream = openScratchCompatStream();
        status = scratch.stream ? copyKernelToCompat(*scratch.stream, *payload) : kNoScratchStream;
    }
    deleteKernelStream(payload);
    if (status == 0 && !scratch.stream->seek(0, kSeekFromStart))
        status = kNoScratchStream;
    // The swap hands the stream to the caller and leaves the holder with null. After a failure the
    // holder keeps the stream and closes it on return.
    if (status == 0)
        std::swap(stream, scratch.stream);
    return status;
}

int32_t probeMrsidVersion(CompatStream& stream, uint8_t version[4])
{
    if (!stream.isOpen() && !(stream.canReopen() && stream.reopen(nullptr)))
        throw Exception(kCannotOpenStream);
    if (!stream.isSeekable() || !stream.seek(0, kSeekFromStart))
        return -1;
    // Bytes a short stream does not have stay 0.
    uint8_t bytes[9] = {};
    // Compat streams read all or nothing, so one read of nine bytes would get nothing from a
    // stream of eight. Byte by byte, those eight are kept.
    for (uint8_t& byte : bytes)
        (void)stream.read(&byte, 1);
    bool signed_ = false;
    // The last start tried is 5, where bytes 5 to 8 are compared, still inside the nine.
    for (int start = 0; start + 4 <= 9 && !signed_; ++start)
        signed_ = std::memcmp(bytes + start, "msid", 4) == 0;
    if (!signed_)
        return -1;
    // The bytes "msid", 1, 4, 0 give version 1, 4, 0, 0 and the answer 0. An unknown generation
    // clears the version, while the returns above leave it as the caller had it.
    switch (bytes[4]) {
    case 3:
        version[0] = 3, version[1] = bytes[5], version[2] = bytes[6], version[3] = bytes[7];
        return 10;
    case 1:
        version[0] = 1, version[1] = bytes[5], version[2] = bytes[6], version[3] = 0;
        return 0;
    default:
        std::memset(version, 0, 4);
        return -1;
    }
}

int32_t probeMrsidFileVersion(const FileSpecification& file, uint8_t version[4])
{
    CompatFileStream stream(file, "rb");
    if (!stream.isOpen())
        throw Exception(Status::kCannotOpenFile);
    const int32_t result = probeMrsidVersion(stream, version);
    stream.close();
    return result;
}

void fillPixelColor(uint8_t* buffer, int32_t length, int32_t stride, uint8_t first,
                    uint8_t second, uint8_t third, const int32_t offsets[3])
{
    if (!buffer || stride <= 0 || length <= 0)
        return;
    // The three offsets are checked before the first write, so one bad offset leaves the whole
    // buffer unchanged.
    for (int i = 0; i < 3; ++i)
        if (offsets[i] < 0 || offsets[i] >= stride)
            return;
    const uint8_t components[3] = {first, second, third};
    // The 64-bit start keeps start + stride from overflowing near the 32-bit limit. With length 10
    // and stride 4 the pixels at 0 and 4 are filled; one at 8 would need 12 bytes, so bytes 8 and
    // 9 stay as they were.
    for (int64_t start = 0; start + stride <= length; start += stride)
        for (int i = 0; i < 3; ++i)
            buffer[start + offsets[i]] = components[i];
}

}  // namespace Nimbrel
