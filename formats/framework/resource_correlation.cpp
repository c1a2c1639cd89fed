/*
 * Translates between .res files and the insertion point, scale, resolution, rotation and colour of
 * a correlation. Reading checks the signature, then the variant number in the header picks
 * readRecords or readTagDirectory, and m_valid turns true only when one of them finishes. Writing
 * picks the variant by bits per pixel, builds the whole file in memory and stores it with one
 * write. Offsets in the file count from its start, and the writer's positions must stay in step
 * with those the two readers use.
 */
#include "formats/framework/resource_correlation.h"

#include "formats/framework/res_record.h"
#include "formats/framework/side_file_names_p.h"
#include "formats/framework/write_file.h"
#include "imaging/core/values/exceptions.h"

#include <unistd.h>

#include <bit>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using PixaFormats::kResRecordBytes;

constexpr int kResourceNameText = 15117;
constexpr int kResourceDescriptionText = 15118;
constexpr int kResourceReadMode = 4;
constexpr uint32_t kGeoreferenceTag = 258;
constexpr size_t kResourceHeaderBytes = 40;
constexpr size_t kEntryBytes = 16;
constexpr size_t kTagCount = 8;
constexpr size_t kTagBytes = 12;
// The directory follows the 40-byte header directly here; in the other variant four zero bytes
// come between, hence 44.
constexpr uint32_t kRecordVariantDirectory = 40;
constexpr uint32_t kTagVariantDirectory = 44;

uint16_t get16(const unsigned char* p)
{
    // Assembling from single bytes gives the same result on a machine of either byte order.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double getDouble(const unsigned char* p)
{
    return std::bit_cast<double>(uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32);
}

void put16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

void putDouble(std::vector<unsigned char>& out, double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    put32(out, static_cast<uint32_t>(bits));
    put32(out, static_cast<uint32_t>(bits >> 32));
}

// The fields land at fixed offsets that the readers rely on: 20 signature bytes and 6 zeros put
// the byte-order mark at 26, the variant at 28, the entry count at 30 and the directory offset at
// 32.
void putHeader(std::vector<unsigned char>& out, uint16_t variant, uint16_t entries,
               uint32_t directory, uint32_t entryBytes)
{
    out.insert(out.end(), std::begin(PixaFormats::kResSignature), std::end(PixaFormats::kResSignature));
    out.insert(out.end(), 6, 0);
    put16(out, PixaFormats::kResLittleEndian);
    put16(out, variant);
    put16(out, entries);
    put32(out, directory);
    put32(out, entryBytes);
}

// The georeference a record of the first variant holds.
struct Record {
    double x;
    double y;
    double scale;
    double density;
    double degrees;
    int16_t quarterTurns;
    uint8_t colorIndex;
};

Record decodeRecord(const unsigned char* r)
{
    // Offsets follow kResRecordLayout: four 16-bit values fill 0 to 7, five doubles 8 to 47, and
    // the six 16-bit values start at 48, so the third is at 52 and the fifth at 56. The record
    // must already be unscrambled and little-endian.
    return Record{getDouble(r + 8),  getDouble(r + 16),
                  getDouble(r + 24), getDouble(r + 32),
                  getDouble(r + 40), static_cast<int16_t>(get16(r + 52)),
                  r[56]};
}

}  // namespace

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const Pixa::ImageFormatCodec* codec,
                                                               const Pixa::FileSpecifier& image,
                                                               Pixa::FindFileInterface* finder)
    : WritableSideFileCorrelation(codec, image, kResourceNameText, kResourceDescriptionText)
{
    findSideFile(finder, ".res");
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const Pixa::FileSpecifier& output)
    : WritableSideFileCorrelation(output, ".res", kResourceNameText, kResourceDescriptionText)
{
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(
    const FormatCodecResourceCorrelation& other) = default;

FormatCodecResourceCorrelation::~FormatCodecResourceCorrelation() = default;

Pixa::FormatCodecPropertyInterface* FormatCodecResourceCorrelation::clone() const
{
    return new FormatCodecResourceCorrelation(*this);
}

void FormatCodecResourceCorrelation::readFile()
{
    // An early return from here on leaves the correlation invalid, even if it was valid before the
    // call.
    m_valid = false;
    const auto file = openSideFile();
    unsigned char header[kResourceHeaderBytes];
    if (!file.isOpen() || !file.readExactly(0, header, sizeof header) ||
        std::memcmp(header, PixaFormats::kResSignature, sizeof PixaFormats::kResSignature) != 0)
        return;
    switch (get16(header + 28)) {
    case 1:
        readRecords(file, header);
        break;
    case 2:
        readTagDirectory(file, header);
        break;
    default:
        break;
    }
}

void FormatCodecResourceCorrelation::readRecords(const PixaFormats::FileHandle& file,
                                                 const unsigned char* header)
{
    const uint16_t entries = get16(header + 30);
    const int64_t directory = get32(header + 32);
    // When several entries carry the georeference tag, the last one wins. A failed read drops
    // those decoded earlier too, because the members are set only after the loop.
    std::optional<Record> last;
    for (int64_t k = 0; k < entries; ++k) {
        unsigned char entry[kEntryBytes];
        if (!file.readExactly(directory + k * int64_t(kEntryBytes), entry, sizeof entry))
            return;
        if (get32(entry) != kGeoreferenceTag)
            continue;
        unsigned char stored[kResRecordBytes];
        unsigned char record[kResRecordBytes];
        if (!file.readExactly(get32(entry + 8), stored, sizeof stored))
            return;
        PixaFormats::unscrambleResRecord(stored, record);
        // The byte order is marked per entry, at offset 4, and concerns the record alone; the
        // entry itself is read as little-endian.
        if (get16(entry + 4) != PixaFormats::kResLittleEndian)
            PixaFormats::swapByLayout(record, sizeof record, PixaFormats::kResRecordLayout);
        // Bytes 52 and 53 are the quarter turns. The free angle in degrees still counts in other
        // modes.
        if (m_orientation != kResourceReadMode)
            record[52] = record[53] = 0;
        last = decodeRecord(record);
    }
    if (!last)
        return;

    m_pixel = Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, last->colorIndex);
    // Density is pixels per unit, so 200 gives a pixel size of 0.005; 0 would divide by zero and
    // counts as 1.
    const double pixelSize = last->density == 0 ? 1 : 1 / last->density;
    m_resolution.set(pixelSize, pixelSize);
    m_resolutionUnits = kNoUnits;
    m_scale.set(last->scale, last->scale);
    m_rotation = last->quarterTurns * (std::numbers::pi / 2) + last->degrees * std::numbers::pi / 180;
    // The insertion point moves to the lower-left corner of the image as it lies turned.
    const double width = m_imageWidth * m_resolution.x * m_scale.x;
    // For 1000 pixels at density 100 and scale 2, a side measures 1000 * 0.01 * 2 = 20.
    const double height = m_imageHeight * m_resolution.y * m_scale.y;
    double x = last->x;
    double y = last->y;
    // Exact comparison works because one, two or three quarter turns with 0 degrees compute to
    // precisely these constants. At other angles the insertion point stays as stored.
    if (m_rotation == std::numbers::pi / 2) {
        x += height;
    } else if (m_rotation == std::numbers::pi) {
        x += width;
        y += height;
    } else if (m_rotation == 3 * std::numbers::pi / 2) {
        y += width;
    }
    m_insertionPoint = {x, y, 0};
    m_valid = true;
}

void FormatCodecResourceCorrelation::readTagDirectory(const PixaFormats::FileHandle& file,
                                                      const unsigned char* header)
{
    const int64_t directory = get32(header + 32);
    unsigned char count[2];
    unsigned char tags[kTagCount * kTagBytes];
    // Exactly eight entries are required, since they are then addressed by position; their tag
    // numbers are not compared.
    if (!file.readExactly(directory, count, sizeof count) || get16(count) != kTagCount ||
        !file.readExactly(directory + 2, tags, sizeof tags))
        return;
    double values[4];
    for (size_t i = 0; i < 4; ++i) {
        unsigned char bytes[8];
        // The first four entries hold file offsets of doubles: insertion x and y, then scale x and
        // y.
        if (!file.readExactly(get32(tags + i * kTagBytes + 8), bytes, sizeof bytes))
            return;
        values[i] = getDouble(bytes);
    }
    const auto tagByte = [&](size_t i) { return uint64_t(tags[i * kTagBytes + 8]); };
    // Entries 4 to 7 hold their value in place of an offset. A nonzero flag with red 0x10, green
    // 0x20 and blue 0x30 gives 0xFF302010.
    const uint64_t alpha = get32(tags + 4 * kTagBytes + 8) != 0 ? 255 : 0;
    m_pixel = Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb,
                               tagByte(5) | tagByte(6) << 8 | tagByte(7) << 16 | alpha << 24);
    // This variant carries no rotation, so one left from earlier is cleared; the resolution is not
    // touched.
    m_rotation = 0;
    m_insertionPoint = {values[0], values[1], 0};
    m_scale.set(values[2], values[3]);
    m_valid = true;
}

void FormatCodecResourceCorrelation::writeFile()
{
    using namespace PixaFormats;
    // m_writeFileName names the image, so only its base name is used; writePath supplies the
    // folder.
    const PathParts image = splitPath(nativePath(Pixa::FileSpecifier(m_writeFileName, 0)));
    const std::string path = writePath(image.baseName + ".res");
    wroteSideFile(fileSpecifierFor(path));
    const auto file = FileHandle::createOrReplace(path);
    if (!file.isOpen())
        PixaFormats::throwWriteError("File Create Error");

    std::vector<unsigned char> bytes;
    if (m_imageBitsPerPixel == 1) {
        putHeader(bytes, 1, 1, kRecordVariantDirectory, kEntryBytes);
        // The reader takes the tag as one 32-bit value, so these two halves must stay together,
        // low half first.
        put16(bytes, kGeoreferenceTag);
        put16(bytes, 0);
        put16(bytes, kResLittleEndian);
        put16(bytes, 1);
        // The record starts at 40 + 16 = 56, right behind the single directory entry.
        put32(bytes, kRecordVariantDirectory + kEntryBytes);
        put32(bytes, kResRecordBytes);

        std::vector<unsigned char> record;
        put16(record, kResLittleEndian);
        put16(record, 0);
        put16(record, static_cast<uint16_t>(m_imageHeight));
        put16(record, static_cast<uint16_t>(m_imageWidth));
        putDouble(record, m_insertionPoint.x);
        putDouble(record, m_insertionPoint.y);
        putDouble(record, m_scale.x);
        // The inverse of what readRecords does: a pixel size of 0.005 is stored as density 200,
        // and 0 as density 1. Only the x values of scale and resolution are stored, and reading
        // applies them to both axes.
        putDouble(record, 1 / (m_resolution.x == 0 ? 1 : m_resolution.x));
        putDouble(record, 0);  // degrees
        for (uint16_t value : {uint16_t(0xFFFF), uint16_t(0), uint16_t(0), uint16_t(1),
                               static_cast<uint16_t>(m_pixel.value & 0xFF), uint16_t(0)})
            put16(record, value);
        // The fields above fill 60 bytes; the rest of the 208 is zero.
        record.resize(kResRecordBytes, 0);
        const size_t at = bytes.size();
        bytes.resize(at + kResRecordBytes);
        scrambleResRecord(record.data(), bytes.data() + at);
    } else if (m_imageBitsPerPixel >= 2) {
        putHeader(bytes, 2, 0, kTagVariantDirectory, 0);
        put32(bytes, 0);
        put16(bytes, kTagCount);
        // The doubles begin behind the tags, at 44 + 2 + 96 = 142, so the four offsets are 142,
        // 150, 158 and 166. The loop that appends the values must keep that order.
        const uint32_t doubles = kTagVariantDirectory + 2 + kTagCount * kTagBytes;
        const uint16_t positionTags[] = {286, 287, 326, 327};
        for (uint32_t i = 0; i < 4; ++i) {
            put16(bytes, positionTags[i]);
            put16(bytes, 12);
            put32(bytes, 1);
            put32(bytes, doubles + 8 * i);
        }
        // Read back, a colour flagged here comes out opaque: so the flag marks an
        // opaque colour, and a file read and written again keeps its bytes.
        const uint64_t color = m_pixel.value;
        const uint32_t colorTags[][3] = {{328, 4, (color >> 24 & 0xFF) != 0 ? 1u : 0u},
                                         {329, 1, uint32_t(color & 0xFF)},
                                         {330, 1, uint32_t(color >> 8 & 0xFF)},
                                         {331, 1, uint32_t(color >> 16 & 0xFF)}};
        for (const auto& [tag, type, value] : colorTags) {
            put16(bytes, static_cast<uint16_t>(tag));
            put16(bytes, static_cast<uint16_t>(type));
            put32(bytes, 1);
            put32(bytes, value);
        }
        for (double value : {m_insertionPoint.x, m_insertionPoint.y, m_scale.x, m_scale.y})
            putDouble(bytes, value);
    }
    // Nothing was built when the bits per pixel match neither variant; that counts as a failed
    // write, and the file just created is removed before the throw.
    if (bytes.empty() || !file.writeAt(0, bytes.data(), bytes.size())) {
        ::unlink(path.c_str());
        PixaFormats::throwWriteError("Write file error");
    }
}

bool FormatCodecResourceCorrelation::getPixelValue(Pixa::ImagePixel& pixel) const
{
    // The pixel is assigned even when the answer is false.
    pixel = m_pixel;
    return m_valid;
}

bool FormatCodecResourceCorrelation::setPixelValue(Pixa::ImagePixel pixel)
{
    // Depths of 2 to 7 bits are refused even for an RGB pixel. Unlike the setters for position and
    // scale, this one does not make the correlation valid.
    if (m_imageBitsPerPixel == 1 ||
        (m_imageBitsPerPixel >= 8 && pixel.type == Pixa::DataModelAttributes::kRgb)) {
        m_pixel = pixel;
        return true;
    }
    return false;
}
