// A stand-in for the generation 3 decoders' classical table reader, with exactly the
// contract the kit relies on, until the decoders provide the real one.
#include "mrsid/kit/classical_metadata_block.h"
#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/mg3_classical_metadata.h"

#include <string>

namespace Nimbrel {

namespace {

[[noreturn]] void throwNotReady()
{
    throw Exception(std::string("MG3ClassicalMetadata:  ") +
                    MessageCatalogue::getText(makeStatus(1, 66)));
}

// Lets readClassicalRecords draw on a CompatStream and adds up the bytes delivered, the number
// read later answers as the block's size.
class StreamSource : public ClassicalByteSource {
public:
    explicit StreamSource(CompatStream& stream) : m_stream(stream) {}
    bool read(void* buffer, size_t count) override
    {
        // An empty request succeeds without reaching the stream, and a failed one leaves the count
        // as it was.
        if (count && !m_stream.read(buffer, static_cast<uint32_t>(count)))
            return false;
        m_consumed += count;
        return true;
    }

private:
    CompatStream& m_stream;
};

}  // namespace

MG3ClassicalMetadata::MG3ClassicalMetadata() : ClassicalMetadataTable{}
{
    classicalMetadataInit(this);
    if (classicalMetadataCheck(this) != 0)
        throwNotReady();
}

MG3ClassicalMetadata::~MG3ClassicalMetadata()
{
    classicalMetadataFree(this);
}

int32_t MG3ClassicalMetadata::read(CompatStream& stream)
{
    // Refuses a table that has already been freed, before any byte is taken from the stream.
    if (classicalMetadataCheck(this) != 0)
        throwNotReady();
    StreamSource source(stream);
    unsigned char versions[4];
    // The version bytes go through the source too, so they are part of the size answered.
    if (!source.read(versions, 4))
        return MFAIL;
    // The first two bytes are a signed big-endian number: 00 02 is 2 and refused, ff ff is -1 and
    // accepted. The other two are read but not looked at.
    if (static_cast<int16_t>(versions[0] << 8 | versions[1]) > 1)
        return MVERSION_INCOMPATIBLE;
    const int32_t status = readClassicalRecords(this, source, kClassicalMaxDims);
    return status < 0 ? status : static_cast<int32_t>(source.consumed());
}

bool MG3ClassicalMetadata::checkStream(const CompatStream& stream)
{
    return stream.isInitialized() && stream.isSeekable() && stream.canDuplicate() &&
           stream.canReopen();
}

}  // namespace Nimbrel
