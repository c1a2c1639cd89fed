#pragma once
// A classical tag table read from and written to a kit stream as one block. The
// generation 3 packets and the kit's own metadata readers share it.

#include "mrsid/kit/classical_metadata.h"

namespace Nimbrel {

class CompatStream;

class MG3ClassicalMetadata : public ClassicalMetadataTable {
public:
    // An initialised table holding the start record; throws Exception when it is not
    // ready afterwards.
    MG3ClassicalMetadata();
    // Every record of the source; a source that is not ready throws Exception.
    MG3ClassicalMetadata(const MG3ClassicalMetadata& source);
    MG3ClassicalMetadata& operator=(const MG3ClassicalMetadata& source);
    ~MG3ClassicalMetadata();

    // From a stream just after the block's FF D1; sets its byte-swap flag. The bytes
    // consumed, or -1 for a failed read, a name over 100 characters, a value count that
    // is not the product of the dimensions or runs past the stream's end; -5 for a major
    // version above 1, -8 for a record of fewer than 0 or more than 10 dimensions.
    // Records read before a failure stay. Throws Exception when the table is not ready.
    int32_t read(CompatStream& stream);
    // Adds the end record, sorts the table and writes the block with its -1 terminator:
    // the bytes written, or -1. Throws Exception when the table is not ready.
    int32_t write(CompatStream& stream);
    void print() const;
    ClassicalMetadataTable& getTable() { return *this; }
    const ClassicalMetadataTable& getTable() const { return *this; }

    // Initialised, seekable, and able to duplicate and reopen itself.
    static bool checkStream(const CompatStream& stream);
    // Initialised and seekable.
    static bool checkSeekableStream(const CompatStream& stream);

private:
    void copyFrom(const MG3ClassicalMetadata& source, const char* failure);
};

}  // namespace Nimbrel
