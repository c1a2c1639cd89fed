#pragma once
// FLIC files for tests, written from the format as its documentation gives it: the
// 128-byte header, frame chunks, and the sub-chunks of colours (4, 11), line deltas
// (7, 12), byte runs (15), black (13) and uncompressed pixels (16). The encoders take
// whole frames of palette indexes and produce what an animation program would store.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PixaTest {

using Bytes = std::vector<uint8_t>;

// Palette indexes, top row first.
struct FlicPicture {
    int width = 0;
    int height = 0;
    Bytes pixels;

    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct FlicColourPacket {
    int skip = 0;
    Bytes rgb;  // 3 bytes per entry; 256 entries are stored with the count byte 0
};

// A chunk of any type around its data (size and type before it).
Bytes flicChunk(int type, const Bytes& data);
// Type 4 (256 levels) or 11 (64 levels) from packets as given.
Bytes flicColourChunk(int type, const std::vector<FlicColourPacket>& packets);
Bytes flicBlackChunk();
Bytes flicCopyChunk(const FlicPicture& picture);
Bytes flicByteRunChunk(const FlicPicture& picture);
// The changes from `before` to `after` (same size) as byte deltas (12) or, for even
// widths, as word deltas (7).
Bytes flicByteDeltaChunk(const FlicPicture& before, const FlicPicture& after);
Bytes flicWordDeltaChunk(const FlicPicture& before, const FlicPicture& after);
// A frame chunk holding the sub-chunks.
Bytes flicFrame(const std::vector<Bytes>& subChunks);
// A whole file: header of the type (0xAF11 FLI, 0xAF12 FLC) and the frame count as
// given, then the chunks (frames and others) in order.
Bytes flicFile(int type, int width, int height, int frameCount, const std::vector<Bytes>& chunks);

}  // namespace PixaTest
