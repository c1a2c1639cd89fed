/*
 * Moves a classical tag table between memory and a stream as one block: two 16-bit versions with
 * the high byte first, the records, then four FF bytes. Two small adapters present the stream as
 * the byte source and sink that the record functions work on, and the source also counts what was
 * consumed. Construction and assignment initialise the inherited table and check it before they
 * copy records by name. Reading and writing repeat that check before they touch the stream.
 */
#include "mrsid/kit/mg3_classical_metadata.h"

#include "mrsid/kit/classical_metadata_block.h"
#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

#include <string>

namespace Nimbrel {

namespace {

constexpr uint32_t kNotReadyMessage = makeStatus(1, 66);
constexpr uint32_t kCopyMessage = makeStatus(1, 390);

[[noreturn]] void throwNotReady()
{
    throw Exception(std::string("MG3ClassicalMetadata:  ") + MessageCatalogue::getText(kNotReadyMessage));
}

void requireReady(const ClassicalMetadataTable& table)
{
    if (classicalMetadataCheck(&table) != 0)
        throwNotReady();
}

// The stream's end, when it can tell one, bounds what a record may claim: a damaged
// count then fails before anything is set aside for it.
class StreamSource : public ClassicalByteSource {
public:
    explicit StreamSource(CompatStream& stream) : m_stream(stream)
    {
        int64_t start = 0;
        int64_t end = 0;
        // The probe goes to the end and back, so the start is noted first and restored last. If a
        // step fails, m_bounded stays false and canSupply accepts any count.
        if (!stream.isSeekable() || !tellAt(start) || !stream.seek64(0, kSeekFromEnd) || !tellAt(end) ||
            !stream.seek64(start, kSeekFromStart))
            return;
        // A start of 100 and an end of 1100 leave 1000 bytes; a start at or past the end leaves 0.
        m_available = end > start ? static_cast<uint64_t>(end - start) : 0;
        m_bounded = true;
    }

    bool read(void* buffer, size_t count) override
    {
        if (count && !m_stream.read(buffer, static_cast<uint32_t>(count)))
            return false;
        m_consumed += count;
        return true;
    }

    bool canSupply(uint64_t count) const override
    {
        // The first comparison guards the unsigned subtraction, which would otherwise wrap to a
        // huge allowance. With 1000 available and 990 consumed, 10 more pass and 11 fail.
        return !m_bounded || (m_consumed <= m_available && count <= m_available - m_consumed);
    }

private:
    bool tellAt(int64_t& position)
    {
        uint32_t narrow = 0;
        if (m_stream.supports64Bit())
            return m_stream.tell64(position);
        if (!m_stream.tell(narrow))
            return false;
        position = narrow;
        return true;
    }

    CompatStream& m_stream;
    uint64_t m_available = 0;
    bool m_bounded = false;
};

class StreamSink : public ClassicalByteSink {
public:
    explicit StreamSink(CompatStream& stream) : m_stream(stream) {}
    bool write(const void* buffer, size_t count) override
    {
        return !count || m_stream.write(buffer, static_cast<uint32_t>(count));
    }

private:
    CompatStream& m_stream;
};

}  // namespace

MG3ClassicalMetadata::MG3ClassicalMetadata() : ClassicalMetadataTable{}
{
    classicalMetadataInit(this);
    if (classicalMetadataCheck(this) != 0) {
        // The destructor does not run for an object whose constructor throws, so the table is
        // freed by hand here.
        classicalMetadataFree(this);
        throwNotReady();
    }
}

// The delegated constructor completes the object, so if copyFrom throws, the destructor runs and
// frees the table.
MG3ClassicalMetadata::MG3ClassicalMetadata(const MG3ClassicalMetadata& source) : MG3ClassicalMetadata()
{
    copyFrom(source, "MG3ClassicalMetadata:  Error copying metadata.");
}

MG3ClassicalMetadata& MG3ClassicalMetadata::operator=(const MG3ClassicalMetadata& source)
{
    // Without this test, self-assignment would free the very records it is about to copy.
    if (this == &source)
        return *this;
    // The old records go before the source is checked: when the source is not ready, this table
    // ends up newly initialised without them.
    classicalMetadataFree(this);
    classicalMetadataInit(this);
    requireReady(*this);
    copyFrom(source, MessageCatalogue::getText(kCopyMessage));
    return *this;
}

MG3ClassicalMetadata::~MG3ClassicalMetadata()
{
    classicalMetadataFree(this);
}

void MG3ClassicalMetadata::copyFrom(const MG3ClassicalMetadata& source, const char* failure)
{
    if (classicalMetadataCheck(&source) != 0)
        throw Exception(failure);
    for (int32_t i = 0; i < source.count; ++i)
        if (source.records[i].name)
            classicalMetadataCopyTag(this, &source, source.records[i].name);
}

int32_t MG3ClassicalMetadata::read(CompatStream& stream)
{
    requireReady(*this);
    stream.setByteSwap(true);
    StreamSource source(stream);
    unsigned char versions[4];
    if (!source.read(versions, 4))
        return MFAIL;
    // The major version is 00 01 for 1, which passes; 00 02 is refused. The minor version in the
    // last two bytes is read only to move past it.
    if (static_cast<int16_t>(versions[0] << 8 | versions[1]) > 1)
        return MVERSION_INCOMPATIBLE;
    const int32_t status = readClassicalRecords(this, source, kClassicalMaxDims);
    // The count includes the four version bytes, which went through the same source.
    return status < 0 ? status : static_cast<int32_t>(source.consumed());
}

int32_t MG3ClassicalMetadata::write(CompatStream& stream)
{
    requireReady(*this);
    stream.setByteSwap(true);
    // The end record must be in the table before the sort, so that the sort places it too.
    classicalMetadataAddEndMarker(this);
    classicalMetadataSort(this);
    StreamSink sink(stream);
    const unsigned char versions[4] = {static_cast<unsigned char>(versionMajor >> 8),
                                       static_cast<unsigned char>(versionMajor),
                                       static_cast<unsigned char>(versionMinor >> 8),
                                       static_cast<unsigned char>(versionMinor)};
    if (!sink.write(versions, 4))
        return MFAIL;
    // Summed in 64 bits, so the total can be compared with INT32_MAX at the end instead of
    // overflowing on the way.
    int64_t written = 4;
    for (int32_t i = 0; i < count; ++i) {
        if (!records[i].name)
            continue;
        const int64_t bytes = writeClassicalRecord(sink, records[i]);
        if (bytes < 0)
            return MFAIL;
        written += bytes;
    }
    const unsigned char terminator[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!sink.write(terminator, 4) || written + 4 > INT32_MAX)
        return MFAIL;
    return static_cast<int32_t>(written + 4);
}

void MG3ClassicalMetadata::print() const
{
    classicalMetadataPrint(this);
}

bool MG3ClassicalMetadata::checkStream(const CompatStream& stream)
{
    return checkSeekableStream(stream) && stream.canDuplicate() && stream.canReopen();
}

bool MG3ClassicalMetadata::checkSeekableStream(const CompatStream& stream)
{
    return stream.isInitialized() && stream.isSeekable();
}

}  // namespace Nimbrel
