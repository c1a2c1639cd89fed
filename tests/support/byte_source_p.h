#pragma once
// Random access to the bytes of an image, whether they sit in a file or were taken from
// a stream. Shared by a reader and its frames, so a frame may outlive its reader.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pixa {
class DataStreamInterface;
}

namespace PixaTest {

class ByteSource {
public:
    virtual ~ByteSource();
    virtual int64_t size() const = 0;
    // Exactly count bytes from offset into out; false when they are not all there.
    virtual bool readAt(int64_t offset, int64_t count, uint8_t* out) const = 0;

    // Null when the file cannot be opened for reading.
    static std::shared_ptr<const ByteSource> openFile(const std::string& path);
    // Everything the stream delivers from its current position to its end (or to the
    // first failed read). The stream must be open for reading.
    static std::shared_ptr<const ByteSource> readStream(Pixa::DataStreamInterface* stream);
    static std::shared_ptr<const ByteSource> fromBytes(std::vector<uint8_t> bytes);
};

}  // namespace PixaTest
