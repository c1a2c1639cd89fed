#pragma once
// The record loop of the classical metadata block, shared by every reader of the block
// whatever stream it comes from.

#include "mrsid/kit/classical_metadata.h"

#include <cstddef>
#include <cstdint>

namespace Nimbrel {

class ClassicalByteSource {
public:
    // All the bytes or false.
    virtual bool read(void* buffer, size_t count) = 0;
    size_t consumed() const { return m_consumed; }
    // False when the source is known to hold fewer than count more bytes; a source that
    // cannot tell answers true and reads fail at its end instead.
    virtual bool canSupply(uint64_t count) const
    {
        (void)count;
        return true;
    }

protected:
    ~ClassicalByteSource() = default;
    size_t m_consumed = 0;
};

class ClassicalByteSink {
public:
    // All the bytes or false.
    virtual bool write(const void* buffer, size_t count) = 0;

protected:
    ~ClassicalByteSink() = default;
};

// One record as the block stores it: the bytes written, or -1 for a failed write.
int64_t writeClassicalRecord(ClassicalByteSink& sink, const ClassicalTagRecord& record);

// Reads records up to and including "IMAGE::EOM" and adds them to the table: 0, or -1 for
// a failed read, a name or text cut short, a name over kClassicalMaxName characters, a
// number of values that is not the product of the dimensions or that the source cannot
// supply; -8 for a dimension count outside 0 to maxDims. Records added before
// a failure stay. Memory grows only with the bytes read.
int32_t readClassicalRecords(ClassicalMetadataTable* table, ClassicalByteSource& source,
                             int32_t maxDims);

}  // namespace Nimbrel
