#pragma once
// A classical tag table read from a kit stream. The generation 3 decoders implement it;
// the kit's own metadata readers use only what is declared here.

#include "mrsid/kit/classical_metadata.h"

namespace Nimbrel {

class CompatStream;

class MG3ClassicalMetadata : public ClassicalMetadataTable {
public:
    // An initialised table holding the start record; throws Exception when it is not
    // ready afterwards.
    MG3ClassicalMetadata();
    MG3ClassicalMetadata(const MG3ClassicalMetadata&) = delete;
    MG3ClassicalMetadata& operator=(const MG3ClassicalMetadata&) = delete;
    ~MG3ClassicalMetadata();

    // From a stream just after the block's FF D1, its byte-swap flag set: the bytes
    // consumed, or -1 for a failed read, -5 for a major version above 1, -6 when the
    // table check fails, -8 for a record of fewer than 0 or more than 10 dimensions.
    // Throws Exception when the table is not ready.
    int32_t read(CompatStream& stream);
    ClassicalMetadataTable& getTable() { return *this; }
    const ClassicalMetadataTable& getTable() const { return *this; }

    // Initialised, seekable, and able to duplicate and reopen itself.
    static bool checkStream(const CompatStream& stream);
};

}  // namespace Nimbrel
