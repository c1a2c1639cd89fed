#pragma once
// The kit metadata of a generation 3 image: the records of the container's classical
// metadata packet (the Metadata element of key 1, 0, 0). Also the probe that tells a
// MrSID stream's generation and version, and a pixel fill of interleaved rows.

#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/metadata_database.h"

#include <cstdint>

namespace Nimbrel {

class CompatStream;
class Mg3Image;

class Mg3MetadataDatabase : public MetadataDatabase {
public:
    // Empty when the container has no classical packet. Throws Exception [4][2423] when
    // the packet cannot be had or read.
    explicit Mg3MetadataDatabase(Mg3Image& image);
    ~Mg3MetadataDatabase() override;

    // A scratch stream holding the packet's payload, at its start, or null without a
    // packet; the stream is the caller's (closeScratchCompatStream). A failure gives a
    // status, or 0 with no stream when the scratch stream cannot be had.
    int32_t openClassicalPacket(CompatStream*& stream);

    Mg3Image& image() const { return *m_image; }

private:
    Mg3Image* m_image;
};

// Fills the version from the stream's first nine bytes: 10 for a generation 3 stream
// (3 and the three bytes after it), 0 for generation 1 (1, two bytes and 0), -1 for
// anything else or a stream that cannot seek to its start. A closed stream is reopened
// when it can be, else Exception [4][4009] is thrown.
int32_t probeMrsidVersion(CompatStream& stream, uint8_t version[4]);
// The same on the named file; Exception [4][4003] when it cannot be opened.
int32_t probeMrsidFileVersion(const FileSpecification& file, uint8_t version[4]);

// Writes the three component bytes at the three offsets of every whole pixel of the
// buffer (pixel starts 0, stride, 2 × stride, ...). Offsets outside the pixel, or a
// stride of 0 or less, write nothing.
void fillPixelColor(uint8_t* buffer, int32_t length, int32_t stride, uint8_t first,
                    uint8_t second, uint8_t third, const int32_t offsets[3]);

}  // namespace Nimbrel
