#include "formats/raster/pict/pict_parser.h"

#include "formats/framework/file_handle.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace {

constexpr size_t kPictHeaderBytes = 512;
// PackBits makes at most 128 bytes of two; rows are refused when the rest of the picture
// could not hold them even so, before anything is allocated for them.
constexpr uint64_t kMostExpansion = 128;
// The raster is as large as the picture frame, which the file states freely: a frame the
// picture's own data could never fill is refused. One packed byte covers at most 1024
// pixels (128 bytes of eight one-bit pixels), with room for small pictures.
constexpr uint64_t kMostPixelsPerByte = 1024;
constexpr uint64_t kSmallPicturePixels = uint64_t(1) << 20;

// The whole file mapped read only; empty when it cannot be.
class MappedFile {
public:
    explicit MappedFile(const Pixa::FileSpecifier& file)
    {
        try {
            const auto handle = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file));
            const int64_t size = handle.isOpen() ? handle.size() : -1;
            if (size <= 0)
                return;
            void* view = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, handle.descriptor(), 0);
            if (view == MAP_FAILED)
                return;
            m_view = static_cast<const uint8_t*>(view);
            m_size = size_t(size);
        } catch (...) {
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile()
    {
        if (m_view)
            ::munmap(const_cast<uint8_t*>(m_view), m_size);
    }
    const uint8_t* data() const { return m_view; }
    size_t size() const { return m_size; }

private:
    const uint8_t* m_view = nullptr;
    size_t m_size = 0;
};

const std::shared_ptr<const PictColorTable>& bitmapTable()
{
    // One-bit bitmaps without a PixMap: 0 white, 1 black.
    static const auto table = std::make_shared<const PictColorTable>(
        PictColorTable{{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}});
    return table;
}

}  // namespace

PictRect PictRect::intersect(const PictRect& other) const
{
    return {std::max(top, other.top), std::max(left, other.left), std::min(bottom, other.bottom),
            std::min(right, other.right)};
}

// Big-endian reads within the picture. A read past its end marks the cursor damaged,
// answers zeros and moves to the end, so every loop over the picture stops.
class PictParser::Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool damaged() const { return m_damaged; }
    void markDamaged()
    {
        m_damaged = true;
        m_position = m_size;
    }
    size_t position() const { return m_position; }
    size_t remaining() const { return m_size - m_position; }

    // n bytes at the position, which moves past them; null when fewer remain.
    const uint8_t* take(size_t n)
    {
        if (n > remaining()) {
            markDamaged();
            return nullptr;
        }
        const uint8_t* at = m_data + m_position;
        m_position += n;
        return at;
    }
    void skip(size_t n) { take(n); }
    uint8_t byte()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] << 8 | p[1]) : 0;
    }
    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
    }
    PictRect rect()
    {
        PictRect r;
        r.top = int16_t(u16());
        r.left = int16_t(u16());
        r.bottom = int16_t(u16());
        r.right = int16_t(u16());
        return r;
    }
    // Version 2 opcodes start at even picture offsets.
    void alignEven()
    {
        if (m_position % 2 && m_position < m_size)
            ++m_position;
    }
    // A region or record whose 16-bit size counts the size field itself.
    void skipSized()
    {
        const uint16_t size = u16();
        if (size < 2)
            markDamaged();
        else
            skip(size - 2u);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_damaged = false;
};

namespace {

using Cursor = PictParser::Cursor;

struct Unpacked {
    std::vector<uint8_t> data;
    int32_t rowLength = 0;
};

// Decodes one PackBits row of `count` bytes into out (at most `capacity` bytes: what a
// row runs over is dropped). A run that crosses the row's end leaves out empty.
bool unpackBitsRow(const uint8_t* in, size_t count, size_t unit, size_t capacity, std::vector<uint8_t>& out)
{
    out.clear();
    size_t i = 0;
    while (i < count) {
        const uint8_t flag = in[i++];
        if (flag < 0x80) {
            const size_t n = (size_t(flag) + 1) * unit;
            if (n > count - i)
                return false;
            out.insert(out.end(), in + i, in + i + std::min(n, capacity - out.size()));
            i += n;
        } else {
            if (unit > count - i)
                return false;
            for (int k = 0; k < 257 - flag && out.size() < capacity; ++k)
                out.insert(out.end(), in + i, in + i + std::min(unit, capacity - out.size()));
            i += unit;
        }
    }
    return true;
}

// The pixel rows of a bitmap of `bounds`, `rowBytes` bytes a row as stored (0: as many
// as the row holds unpacked) at `pixelSize` bits a pixel, expanded to a byte per pixel
// below 8 bits. None, with the cursor damaged, when a row is cut short or crosses the
// picture's end.
std::optional<Unpacked> unpackPictRows(Cursor& in, const PictRect& bounds, uint32_t rowBytes, int pixelSize,
                                       int componentCount)
{
    const int width = bounds.width();
    const int height = bounds.height();
    if (width < 0 || height < 0) {
        in.markDamaged();
        return std::nullopt;
    }
    if (pixelSize <= 8)
        rowBytes &= 0x7FFF;
    const size_t bytesPerPixel = pixelSize == 16 ? 2 : pixelSize == 32 ? 4 : 1;
    const size_t unit = pixelSize == 16 ? 2 : 1;
    Unpacked result;
    result.rowLength = int32_t(size_t(width) * bytesPerPixel);
    const size_t d = size_t(result.rowLength);
    if (rowBytes == 0)
        rowBytes = uint32_t(d);
    // What each stored row must unpack to: 32-bit rows hold one plane per component.
    const size_t needed = pixelSize <= 8   ? (size_t(width) * size_t(pixelSize) + 7) / 8
                          : pixelSize == 16 ? 2 * size_t(width)
                                            : size_t(componentCount) * size_t(width);
    const bool packed = rowBytes > 7;
    if (packed ? uint64_t(height) * needed > kMostExpansion * in.remaining()
               : uint64_t(height) * rowBytes > in.remaining()) {
        in.markDamaged();
        return std::nullopt;
    }
    result.data.assign(size_t(height) * d, 0);
    // The count is a word only for rows of more than 250 bytes, whatever the pixel size:
    // direct-colour rows of up to 62 pixels have a one-byte count too.
    const size_t countBytes = rowBytes > 250 ? 2 : 1;
    std::vector<uint8_t> row;
    row.reserve(std::max<size_t>(rowBytes, needed));
    for (int y = 0; y < height; ++y) {
        if (packed) {
            const size_t count = countBytes == 2 ? in.u16() : in.byte();
            const uint8_t* bytes = in.take(count);
            if (!bytes || !unpackBitsRow(bytes, count, unit, std::max<size_t>(rowBytes, needed), row)) {
                in.markDamaged();
                return std::nullopt;
            }
        } else {
            const uint8_t* bytes = in.take(rowBytes);
            if (!bytes)
                return std::nullopt;
            row.assign(bytes, bytes + rowBytes);
        }
        if (row.size() < needed) {
            in.markDamaged();
            return std::nullopt;
        }
        if (d == 0)
            continue;  // a bitmap no pixel wide: its rows are read and nothing is kept
        uint8_t* out = result.data.data() + size_t(y) * d;
        if (pixelSize < 8) {
            const int perByte = 8 / pixelSize;
            const int mask = (1 << pixelSize) - 1;
            for (size_t x = 0; x < d; ++x) {
                const int shift = 8 - pixelSize * (int(x % size_t(perByte)) + 1);
                out[x] = uint8_t(row[x / size_t(perByte)] >> shift & mask);
            }
        } else {
            std::memcpy(out, row.data(), std::min(d, row.size()));
        }
    }
    return result;
}

// A picture colour table; slots past 256 are never indexed by 8-bit pixels and are
// dropped, as are entries naming a slot outside the table.
std::shared_ptr<const PictColorTable> readColorTable(Cursor& in)
{
    in.skip(4);
    const uint16_t flags = in.u16();
    const size_t count = size_t(in.u16()) + 1;
    const uint8_t* entries = in.take(8 * count);
    if (!entries)
        return nullptr;
    auto table = std::make_shared<PictColorTable>(std::min<size_t>(count, 256));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + 8 * i;
        const size_t slot = flags & 0x8000 ? i : size_t(e[0] << 8 | e[1]);
        if (slot < table->size())
            (*table)[slot] = {uint16_t(e[2] << 8 | e[3]), uint16_t(e[4] << 8 | e[5]), uint16_t(e[6] << 8 | e[7])};
    }
    return table;
}

struct PixMapFields {
    PictRect bounds;
    int pixelSize = 0;
    int componentCount = 0;
};

// Bounds and the 36 bytes after them (version, packing, resolution, pixel type and size,
// components, plane bytes, table handle, reserved).
PixMapFields readPixMap(Cursor& in)
{
    PixMapFields pixMap;
    pixMap.bounds = in.rect();
    in.skip(2 + 2 + 4 + 4 + 4 + 2);
    pixMap.pixelSize = in.u16();
    pixMap.componentCount = in.u16();
    in.skip(2 + 4 + 4 + 4);
    return pixMap;
}

bool isIndexedPixelSize(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

}  // namespace

PictParser::PictParser(const Pixa::FileSpecifier& file)
{
    try {
        const MappedFile mapped(file);
        if (mapped.size() > kPictHeaderBytes)
            firstPass(mapped.data() + kPictHeaderBytes, mapped.size() - kPictHeaderBytes);
        settle();
    } catch (const std::bad_alloc&) {
        m_damaged = true;
        m_records.clear();
        settle();
    }
}

PictParser::~PictParser() = default;

void PictParser::copyPalette(int count, unsigned char* rgb) const
{
    if (rgb && count > 0 && count <= m_paletteEntries)
        std::memcpy(rgb, m_palette.data(), 3 * size_t(count));
}

void PictParser::firstPass(const uint8_t* picture, size_t size)
{
    m_pictureBytes = size;
    Cursor in(picture, size);
    in.skip(2);
    m_frame = in.rect();
    m_clip = m_frame;
    uint8_t b = 0;
    while (!in.damaged() && (b = in.byte()) == 0) {
    }
    const uint8_t version = in.byte();
    if (b != 0x11 || (version != 1 && version != 2) || m_frame.isEmpty()) {
        m_damaged = true;
        return;
    }
    const bool two = version == 2;
    if (two)
        in.skip(1);
    bool ended = false;
    while (!in.damaged()) {
        if (two)
            in.alignEven();
        const uint32_t opcode = two ? in.u16() : in.byte();
        if (in.damaged())
            break;
        if (opcode == 0xFF) {
            ended = true;
            break;
        }
        handleOpcode(in, opcode);
    }
    m_damaged = m_damaged || in.damaged() || !ended;
}

bool PictParser::handleOpcode(Cursor& in, uint32_t op)
{
    const auto within = [op](uint32_t first, uint32_t last) { return op >= first && op <= last; };
    if (op == 0x0001) {
        const uint16_t size = in.u16();
        if (size == 10)
            m_clip = in.rect();
        else if (size < 2)
            in.markDamaged();
        else
            in.skip(size - 2u);
    } else if (op == 0x02 || op == 0x09 || op == 0x0A || op == 0x10 || op == 0x20 || within(0x32, 0x37) ||
               within(0x40, 0x47) || within(0x50, 0x57)) {
        in.skip(8);
    } else if (op == 0x03 || op == 0x05 || op == 0x08 || op == 0x0D || op == 0x15 || op == 0x16 || op == 0x23) {
        in.skip(2);
    } else if (op == 0x04 || op == 0x11) {
        in.skip(1);
    } else if (op == 0x06 || op == 0x07 || op == 0x0B || op == 0x0C || op == 0x0E || op == 0x0F || op == 0x21 ||
               within(0x68, 0x6F)) {
        in.skip(4);
    } else if (within(0x12, 0x14)) {
        readPixelPattern(in);
    } else if (op == 0x1A || op == 0x1B || op == 0x1F) {
        PictColor& color = op == 0x1A ? m_foreground : op == 0x1B ? m_background : m_operation;
        color.red = in.u16();
        color.green = in.u16();
        color.blue = in.u16();
    } else if (op == 0x1D || op == 0x22) {
        in.skip(6);
    } else if (within(0x24, 0x27) || within(0x2C, 0x2F) || within(0x92, 0x97) || within(0x9B, 0x9F) ||
               within(0xA2, 0xAF)) {
        in.skip(in.u16());
    } else if (op == 0x28 || op == 0x29 || op == 0x2A || op == 0x2B) {
        in.skip(op == 0x28 ? 4 : op == 0x2B ? 2 : 1);
        in.skip(in.byte());
    } else if (op == 0x30 || op == 0x31) {
        m_lastShape = in.rect();
    } else if (within(0x60, 0x67)) {
        in.skip(12);
    } else if (within(0x70, 0x77) || within(0x80, 0x87)) {
        in.skipSized();
    } else if (op == 0x90 || op == 0x98 || op == 0x91 || op == 0x99) {
        readBitmap(in, op == 0x91 || op == 0x99);
    } else if (op == 0x9A) {
        readDirectBitmap(in);
    } else if (op == 0xA0) {
        in.skip(2);
    } else if (op == 0xA1) {
        in.skip(2);
        in.skip(in.u16());
    } else if (within(0xD0, 0xFE) || within(0x8100, 0xFFFF)) {
        in.skip(in.u32());
    } else if (op == 0x0C00) {
        in.skip(24);
    } else if (within(0x0100, 0x7FFF)) {
        in.skip((op >> 7) & 0xFF);
    }
    // Everything else below 0xA2, 0xB0-0xCF and 0x8000-0x80FF carries no data.
    return !in.damaged();
}

void PictParser::readPixelPattern(Cursor& in)
{
    const uint16_t type = in.u16();
    if (type == 1) {
        in.skip(8);
        const uint16_t rowBytes = in.u16();
        const PixMapFields pixMap = readPixMap(in);
        readColorTable(in);
        if (!isIndexedPixelSize(pixMap.pixelSize))
            in.markDamaged();
        else
            unpackPictRows(in, pixMap.bounds, rowBytes, pixMap.pixelSize, 1);
    } else if (type == 2) {
        // The pattern's data and its colour, the type field included.
        in.skip(13);
    }
}

void PictParser::readBitmap(Cursor& in, bool withMask)
{
    const uint16_t rowBytes = in.u16();
    BitmapRecord bitmap;
    int pixelSize = 1;
    if (rowBytes & 0x8000) {
        const PixMapFields pixMap = readPixMap(in);
        bitmap.bounds = pixMap.bounds;
        pixelSize = pixMap.pixelSize;
        bitmap.colorTable = readColorTable(in);
    } else {
        bitmap.bounds = in.rect();
        bitmap.colorTable = bitmapTable();
    }
    const PictRect source = in.rect();
    const PictRect destination = in.rect();
    bitmap.transferMode = in.u16();
    if (withMask)
        in.skipSized();
    if (in.damaged() || !isIndexedPixelSize(pixelSize)) {
        in.markDamaged();
        return;
    }
    auto pixels = unpackPictRows(in, bitmap.bounds, rowBytes, pixelSize, 1);
    if (!pixels)
        return;
    bitmap.data = std::move(pixels->data);
    bitmap.rowLength = pixels->rowLength;
    bitmap.pixelSize = 8;
    bitmap.tableEntries = int32_t(bitmap.colorTable->size());
    bitmap.componentCount = 1;
    record(std::move(bitmap), source, destination);
}

void PictParser::readDirectBitmap(Cursor& in)
{
    in.skip(6);
    const PixMapFields pixMap = readPixMap(in);
    BitmapRecord bitmap;
    bitmap.bounds = pixMap.bounds;
    const PictRect source = in.rect();
    const PictRect destination = in.rect();
    bitmap.transferMode = in.u16();
    const bool planes = pixMap.componentCount == 3 || pixMap.componentCount == 4;
    if (in.damaged() || !(pixMap.pixelSize == 16 || (pixMap.pixelSize == 32 && planes))) {
        in.markDamaged();
        return;
    }
    auto pixels = unpackPictRows(in, bitmap.bounds, 0, pixMap.pixelSize, pixMap.componentCount);
    if (!pixels)
        return;
    bitmap.data = std::move(pixels->data);
    bitmap.rowLength = pixels->rowLength;
    bitmap.pixelSize = pixMap.pixelSize;
    bitmap.componentCount = pixMap.componentCount;
    record(std::move(bitmap), source, destination);
}

void PictParser::record(BitmapRecord bitmap, const PictRect& source, const PictRect& destination)
{
    bitmap.source = source.intersect(bitmap.bounds);
    bitmap.destination = destination.intersect(m_frame);
    bitmap.operationColor = m_operation;
    if (bitmap.colorTable && !bitmap.source.isEmpty()) {
        // Every index drawn must name an entry of the table.
        const PictRect& s = bitmap.source;
        for (int y = s.top - bitmap.bounds.top; y < s.bottom - bitmap.bounds.top; ++y) {
            const uint8_t* row = bitmap.data.data() + size_t(y) * size_t(bitmap.rowLength);
            for (int x = s.left - bitmap.bounds.left; x < s.right - bitmap.bounds.left; ++x)
                if (row[x] >= bitmap.tableEntries) {
                    m_damaged = true;
                    return;
                }
        }
    }
    const bool indexed = bitmap.componentCount <= 1 && bitmap.pixelSize <= 8;
    m_depth = m_records.empty() && indexed ? 8 : 24;
    m_records.push_back(std::move(bitmap));
}

void PictParser::settle()
{
    const bool shifted = std::any_of(m_records.begin(), m_records.end(), [](const BitmapRecord& r) {
        return r.source.left != r.destination.left || r.source.right != r.destination.right;
    });
    const uint64_t pixels = uint64_t(std::max(m_frame.width(), 0)) * uint64_t(std::max(m_frame.height(), 0));
    const bool tooLarge = pixels > std::max(kSmallPicturePixels, kMostPixelsPerByte * m_pictureBytes);
    if (m_damaged || shifted || tooLarge || m_records.empty()) {
        m_damaged = m_damaged || tooLarge;
        m_records.clear();
        m_width = m_height = m_depth = 0;
        return;
    }
    m_width = m_frame.width();
    m_height = m_frame.height();
    if (m_depth != 8)
        return;
    const BitmapRecord* last = nullptr;
    bool gray = false;
    for (const BitmapRecord& r : m_records)
        if (r.componentCount <= 1) {
            gray = gray || !r.colorTable;
            if (r.colorTable)
                last = &r;
        }
    m_palette.assign(768, 0);
    if (gray || !last) {
        for (int i = 0; i < 256; ++i)
            std::fill_n(&m_palette[3 * size_t(i)], 3, uint8_t(i));
        m_paletteEntries = 256;
        return;
    }
    m_paletteEntries = last->tableEntries;
    for (int i = 0; i < m_paletteEntries; ++i) {
        const PictColor& c = (*last->colorTable)[size_t(i)];
        m_palette[3 * size_t(i)] = uint8_t(c.red >> 8);
        m_palette[3 * size_t(i) + 1] = uint8_t(c.green >> 8);
        m_palette[3 * size_t(i) + 2] = uint8_t(c.blue >> 8);
    }
}
