/*
 * Loads the classical metadata block of a generation 2 stream into a database. The constructor
 * makes sure the stream is usable and open, then readClassicalMetadata() lets seekToMetadata()
 * follow the header to the block, reads the table there and adds its records. Failures on that
 * path end as a false result, which the constructor ignores, so the database simply stays empty.
 */
#include "mrsid/kit/stream_metadata_database.h"

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/mg3_classical_metadata.h"
#include "mrsid/kit/string_conversions.h"

#include <string>

namespace Nimbrel {

namespace {

constexpr int32_t kUnusableStream = 9;
constexpr int32_t kCannotReopen = 8;
constexpr uint32_t kOffsetMessage = makeStatus(1, 307);
constexpr uint32_t kSeekMessage = makeStatus(1, 364);
constexpr int32_t kCountOffset = 11;
constexpr int32_t kPointerBase = 27;

std::string message(uint32_t status, const CompatStream& stream)
{
    // An unnamed stream counts as an empty name, since a null pointer must not reach a text
    // conversion.
    const char* name = stream.getName();
    return formatText(MessageCatalogue::getText(status), name ? name : "");
}

bool readMarker(CompatStream& stream, unsigned char second)
{
    // The second byte is read only after a matching FF; on success the stream stands just past the
    // marker.
    unsigned char bytes[2];
    return stream.read(bytes, 1) && bytes[0] == 0xFF && stream.read(bytes + 1, 1) &&
           bytes[1] == second;
}

}  // namespace

StreamMetadataDatabase::StreamMetadataDatabase(CompatStream& stream)
{
    if (!MG3ClassicalMetadata::checkStream(stream))
        throw IOException(kUnusableStream);
    if (!stream.isOpen() && !stream.reopen(nullptr, 0))
        throw IOException(kCannotReopen);
    stream.setByteSwap(true);
    readClassicalMetadata(*this, stream);
}

StreamMetadataDatabase::~StreamMetadataDatabase() = default;

bool StreamMetadataDatabase::readClassicalMetadata(MetadataDatabase& database, CompatStream& stream)
{
    try {
        seekToMetadata(stream);
        MG3ClassicalMetadata table;
        const int32_t status = table.read(stream);
        // The stream is closed whether or not the table was readable, so later users have to
        // reopen it. Records are added only from a table that was read successfully.
        stream.close();
        if (status >= 0)
            database.addClassicalRecords(table.getTable());
        return status >= 0;
    } catch (...) {
        return false;
    }
}

bool StreamMetadataDatabase::seekToMetadata(CompatStream& stream)
{
    // Both failures are thrown as std::string, not as an Exception, so a direct caller must catch
    // that type.
    const std::string offsetFailure = message(kOffsetMessage, stream);
    const std::string seekFailure = message(kSeekMessage, stream);
    uint32_t count = 0;
    if (!stream.seek(kCountOffset, 1) || !stream.read(count))
        throw offsetFailure;
    // Computed in 64 bits because the count may be any 32-bit value. A count of 3 gives 27 + 36 =
    // 63; 178956968 is the largest count that stays within INT32_MAX.
    const int64_t pointer = kPointerBase + int64_t{12} * count;
    if (pointer > INT32_MAX || !stream.seek(static_cast<int32_t>(pointer), 1) ||
        !readMarker(stream, 0xD0))
        throw offsetFailure;
    int32_t offset = 0;
    if (!stream.read(offset) || offset < 0)
        throw offsetFailure;
    if (!stream.seek(offset, 1) || !readMarker(stream, 0xD1))
        throw seekFailure;
    return true;
}

}  // namespace Nimbrel
