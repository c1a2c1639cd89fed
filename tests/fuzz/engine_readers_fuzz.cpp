// The raster engine's built-in TIFF and PNG readers over any bytes, driven as the engine
// drives a reader: identify, open, attributes, then every tile.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"

namespace {

// Serves the input straight from the caller's memory, so those bytes must outlive the object. It
// keeps no position, as each read names its offset, and so one object can serve both readers in
// turn.
class MemoryFile : public QrFileObject {
public:
    MemoryFile(const uint8_t* data, size_t size) : QrFileObject("input"), data_(data), size_(size) {}
    std::int32_t read(std::int64_t offset, void* buffer, std::int32_t length) override
    {
        if (offset < 0 || length <= 0 || size_t(offset) >= size_)
            return 0;
        // A read that crosses the end is cut short and its count returned: with 10 bytes held,
        // offset 8 and length 4 give 2.
        const size_t n = std::min(size_t(length), size_ - size_t(offset));
        std::memcpy(buffer, data_ + offset, n);
        return std::int32_t(n);
    }
    std::int64_t fileSize() override { return std::int64_t(size_); }

private:
    const uint8_t* data_;
    size_t size_;
};

// A tag the reader does not give counts as 0, which readAll's size check then turns away.
std::int32_t attribute(QrFileReader& reader, std::int32_t tag)
{
    std::int32_t value = 0;
    return reader.getAttribute(tag, &value) ? value : 0;
}

void readAll(QrFileAnalyzer* analyzer, MemoryFile& file)
{
    if (analyzer->identifyFile(&file, 0) != 2)
        return;
    std::unique_ptr<QrFileReader> reader(analyzer->createReader(&file));
    if (!reader || reader->open(0) != 1)
        return;
    const std::int64_t width = attribute(*reader, 256), height = attribute(*reader, 257);
    const std::int64_t tileWidth = attribute(*reader, 322), tileHeight = attribute(*reader, 323);
    const std::int32_t bits = attribute(*reader, 258), samples = attribute(*reader, 277);
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
        return;
    // One-bit rows are packed and rounded up to whole bytes, so 20 pixels take 3; other rows take
    // one byte a pixel, or four with four samples.
    const std::int64_t rowBytes = bits == 1 ? (tileWidth + 7) / 8 : tileWidth * (samples == 4 ? 4 : 1);
    // The tile size comes from the input, so it is capped at 64 MiB before the buffer is
    // allocated.
    if (rowBytes * tileHeight > (std::int64_t(64) << 20))
        return;
    std::vector<uint8_t> tile(size_t(rowBytes * tileHeight));
    // Rounds up so that partly filled edge tiles count: 100 by 50 pixels in tiles of 64 make 2 by
    // 1.
    const std::int64_t tiles = ((width + tileWidth - 1) / tileWidth) * ((height + tileHeight - 1) / tileHeight);
    for (std::int64_t t = 0; t < tiles && t < 64; ++t)
        if (reader->readTile(std::uint32_t(t), tile.data()) != 1)
            break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    readAll(qr80::tiffAnalyzer(), file);
    readAll(qr80::pngAnalyzer(), file);
    return 0;
}
