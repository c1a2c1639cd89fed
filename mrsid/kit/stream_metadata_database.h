#pragma once
// The metadata database of a generation 2 image: the classical block that the file's
// header points to, read once when it is built.

#include "mrsid/kit/metadata_database.h"

namespace Nimbrel {

class CompatStream;

class StreamMetadataDatabase : public MetadataDatabase {
public:
    // Throws IOException of kind 9 for a stream that cannot be used for metadata and of
    // kind 8 for a closed stream that cannot be reopened. A file without a readable block
    // gives an empty database.
    explicit StreamMetadataDatabase(CompatStream& stream);
    ~StreamMetadataDatabase() override;

    // Finds and reads the block and adds its records; false on any failure, never throws.
    static bool readClassicalMetadata(MetadataDatabase& database, CompatStream& stream);
    // Positions the stream just after the block's FF D1; throws the failure's text.
    static bool seekToMetadata(CompatStream& stream);
};

}  // namespace Nimbrel
