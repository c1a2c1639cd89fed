/*
 * Decodes the first frame of a FLIC file into palette indexes. decodeFirstFlicFrame walks the
 * chunks behind the file header, loads each supported one whole and lets decodeChunk pick the
 * decoder for its type. The decoders take their input through ChunkData and change the shared
 * FlicImage in file order, so a delta builds on what earlier chunks left, or on zeros. A failed
 * check throws Damaged, which decodeFirstFlicFrame catches and turns into an empty result.
 */
#include "formats/raster/flic/flic_decoder_p.h"

#include <cstring>

#include "formats/framework/little_endian_p.h"

namespace PixaFormats {

namespace {

constexpr int kFrameChunk = 0xF1FA;
constexpr size_t kChunkHeaderBytes = 6;
constexpr size_t kFrameHeaderBytes = 16;

// Thrown inside the decoder when the file's data cannot be what it says it is.
struct Damaged {};

void check(bool condition)
{
    if (!condition)
        throw Damaged{};
}

// The data of one chunk, read in order; reading past its end is damage.
class ChunkData {
public:
    explicit ChunkData(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int byte()
    {
        check(m_at < m_bytes.size());
        return m_bytes[m_at++];
    }
    int signedByte() { return int8_t(byte()); }
    int word()
    {
        // Read in a statement of its own, because the operands of | have no fixed order of
        // evaluation and the low byte comes first in the file.
        const int low = byte();
        return low | byte() << 8;
    }
    const uint8_t* take(size_t count)
    {
        // m_at never passes the size, so the subtraction cannot wrap, whereas m_at + count could
        // for a huge count. The pointer returned refers to the chunk's own buffer and holds only
        // until that is refilled.
        check(count <= m_bytes.size() - m_at);
        m_at += count;
        return m_bytes.data() + (m_at - count);
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

void decodeColours(ChunkData& in, FlicImage& image, int scale)
{
    size_t entry = 0;
    for (int packets = in.word(); packets > 0; --packets) {
        // The skip counts from the end of the previous packet. Skip 10 with count 5 sets entries
        // 10 to 14, and a following skip of 2 starts at 17.
        entry += size_t(in.byte());
        int count = in.byte();
        // A full palette of 256 entries does not fit in the count byte, so 0 stands for it.
        if (count == 0)
            count = 256;
        check(entry + size_t(count) <= 256);
        const uint8_t* rgb = in.take(3 * size_t(count));
        for (size_t i = 0; i < 3 * size_t(count); ++i)
            image.palette[3 * entry + i] = uint8_t(rgb[i] * scale);
        entry += size_t(count);
    }
}

// A run of count pixels at column x of a row: literal bytes, or one value repeated.
void putLiteral(FlicImage& image, int y, int x, const uint8_t* bytes, int count)
{
    // FlicImage::row indexes without a check, so y has to be tested before it is called.
    check(y >= 0 && y < image.height && x >= 0 && x + count <= image.width);
    // A count of 0 stops here, so it does not make row() allocate a row nothing is written to.
    if (count > 0)
        std::memcpy(image.row(y) + x, bytes, size_t(count));
}

void putRepeat(FlicImage& image, int y, int x, int value, int count)
{
    check(y >= 0 && y < image.height && x >= 0 && x + count <= image.width);
    if (count > 0)
        std::memset(image.row(y) + x, value, size_t(count));
}

void decodeByteRun(ChunkData& in, FlicImage& image)
{
    for (int y = 0; y < image.height; ++y) {
        in.byte();  // packet count, unreliable in wide images
        for (int x = 0; x < image.width;) {
            // The byte 0xFD is -3 and copies three literal bytes, while 5 repeats the next byte
            // five times. The delta chunks use the opposite signs. A count of 0 takes two bytes
            // without moving x, so the loop still ends, at the latest when the chunk runs out.
            const int count = in.signedByte();
            if (count < 0) {
                putLiteral(image, y, x, in.take(size_t(-count)), -count);
                x -= count;
            } else {
                putRepeat(image, y, x, in.byte(), count);
                x += count;
            }
        }
    }
}

void decodeByteDelta(ChunkData& in, FlicImage& image)
{
    int y = in.word();
    for (int lines = in.word(); lines > 0; --lines, ++y) {
        int x = 0;
        for (int packets = in.byte(); packets > 0; --packets) {
            // Skipped pixels keep the value they already have.
            x += in.byte();
            const int count = in.signedByte();
            if (count >= 0) {
                putLiteral(image, y, x, in.take(size_t(count)), count);
                x += count;
            } else {
                putRepeat(image, y, x, in.byte(), -count);
                x -= count;
            }
        }
    }
}

void decodeWordDelta(ChunkData& in, FlicImage& image)
{
    int y = 0;
    for (int lines = in.word(); lines > 0; --lines, ++y) {
        int packets = in.word();
        for (; (packets & 0xC000) != 0; packets = in.word()) {
            if ((packets & 0xC000) == 0xC000) {
                // The word is a negative 16-bit line skip: 0xFFFE is 65534, so y moves down by 2.
                y += 65536 - packets;
                // Bounds y after every skip, since a long series of them could otherwise overflow
                // it. Reaching the height itself is allowed; a later write there fails its own
                // check.
                check(y <= image.height);
            } else {
                check((packets & 0xC000) == 0x8000);
                // The low byte is the row's last pixel. Packets write pixels in pairs from an even
                // or odd start, so an odd width may need it. The loop then reads on until a word
                // with both top bits clear gives the packet count.
                const uint8_t last = uint8_t(packets);
                putLiteral(image, y, image.width - 1, &last, 1);
            }
        }
        int x = 0;
        for (; packets > 0; --packets) {
            x += in.byte();
            const int count = in.signedByte();
            if (count >= 0) {
                putLiteral(image, y, x, in.take(2 * size_t(count)), 2 * count);
                x += 2 * count;
            } else {
                const uint8_t* pair = in.take(2);
                // The whole run is checked once before copying. A count of -3 at x = 4 fills
                // columns 4 to 9 and leaves x at 10.
                check(y >= 0 && y < image.height && x >= 0 && x - 2 * count <= image.width);
                for (int i = 0; i < -count; ++i)
                    std::memcpy(image.row(y) + x + 2 * i, pair, 2);
                x -= 2 * count;
            }
        }
    }
}

bool decodes(int type)
{
    // Must list the same types as the switch in decodeChunk. Other types are stepped over without
    // being loaded.
    return type == 4 || type == 7 || type == 11 || type == 12 || type == 13 || type == 15 || type == 16;
}

void decodeChunk(int type, const std::vector<uint8_t>& data, FlicImage& image)
{
    ChunkData in(data);
    switch (type) {
    case 4:
        decodeColours(in, image, 1);
        break;
    // Colour values are multiplied by 4 here, so 63 becomes 252; type 4 takes them as they are.
    case 11:
        decodeColours(in, image, 4);
        break;
    case 13:
        image.clear();
        break;
    case 15:
        decodeByteRun(in, image);
        break;
    case 16:
        for (int y = 0; y < image.height; ++y)
            putLiteral(image, y, 0, in.take(size_t(image.width)), image.width);
        break;
    case 7:
        decodeWordDelta(in, image);
        break;
    case 12:
        decodeByteDelta(in, image);
        break;
    }
}

}  // namespace

uint8_t* FlicImage::row(int y)
{
    std::vector<uint8_t>& r = rows[size_t(y)];
    // Rows get their memory on the first write, so a large height alone costs little.
    if (r.empty())
        r.assign(size_t(width), 0);
    return r.data();
}

std::optional<FlicHeader> readFlicHeader(const FileHandle& file)
{
    uint8_t bytes[12];
    if (!file.readExactly(0, bytes, sizeof bytes))
        return std::nullopt;
    FlicHeader header{le16(bytes + 4), le16(bytes + 6), le16(bytes + 8), le16(bytes + 10)};
    if (header.type != 0xAF11 && header.type != 0xAF12)
        return std::nullopt;
    return header;
}

std::optional<FlicImage> decodeFirstFlicFrame(const FileHandle& file, const FlicHeader& header)
{
    FlicImage image;
    image.width = header.width;
    image.height = header.height;
    image.rows.resize(size_t(header.height));
    const int64_t fileSize = file.size();
    int64_t offset = kFlicHeaderBytes;
    bool inFrame = false;
    // Chunks before the first frame (a prefix chunk) are passed over whatever the frame
    // count says; inside frame 0 the budget is its sub-chunk count.
    int budget = 0;
    std::vector<uint8_t> data;
    try {
        for (;;) {
            // Tested before the next read, so a frame that is the last thing in the file ends
            // without needing more bytes. A frame with no sub-chunks gives an image of zeros.
            if (inFrame && budget-- == 0)
                return image;
            uint8_t head[kFrameHeaderBytes];
            if (!file.readExactly(offset, head, kChunkHeaderBytes))
                return std::nullopt;
            const uint32_t size = le32(head);
            const int type = le16(head + 4);
            if (type == kFrameChunk) {
                // The next frame's start ends frame 0 even if its sub-chunk count is not used up.
                if (inFrame)
                    return image;
                check(file.readExactly(offset, head, kFrameHeaderBytes));
                inFrame = true;
                budget = le16(head + 6);
                // Steps over the frame's header only, not its whole size, so that the next pass
                // reads its first sub-chunk.
                offset += kFrameHeaderBytes;
                continue;
            }
            // The minimum keeps the subtraction below from wrapping and makes every pass move
            // forward. The upper bound keeps the buffer no larger than the file.
            check(size >= kChunkHeaderBytes && offset + int64_t(size) <= fileSize);
            if (decodes(type)) {
                data.resize(size - kChunkHeaderBytes);
                check(file.readExactly(offset + int64_t(kChunkHeaderBytes), data.data(), data.size()));
                decodeChunk(type, data, image);
            }
            offset += size;
        }
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

}  // namespace PixaFormats
