/*
 * Checks a KG4 file against its own trailer and serves its single bitonal image row by row.
 * describeKg4 turns the trailer, size header and strip table into a Kg4Layout; the frame and row
 * iterator work from copies of it without checking again, so readRow relies on the bounds set
 * there. The reader runs that check in its constructor and opens a frame only if it succeeded. The
 * frame opens the file anew and shares that handle with its iterators, which load strips on demand
 * in readRow.
 */
#include "formats/raster/kg4/kg4_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/corrupt_image_p.h"
#include "formats/raster/kg4/kg4_properties.h"
#include "formats/raster/kg4/kg4_trailer.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {

namespace {

constexpr int kIdentified = Pixa::ImageFormatCodec::kIdentified;
constexpr int kNotThisFormat = Pixa::ImageFormatCodec::kNotThisFormat;
constexpr int kDamaged = Pixa::ImageFormatCodec::kDamaged;

// The strip table at the entry's offset; false when it cannot be read or holds no strips.
bool readStripTable(const FileHandle& file, const Trailer& trailer, const TrailerEntry& entry, Kg4Layout& layout)
{
    uint8_t table[kStripTableBytes];
    if (!insideFile(trailer, entry.offset, kStripTableBytes) || !file.readExactly(entry.offset, table, sizeof table))
        return false;
    const int strips = int16At(table);
    layout.rowsPerStrip = int16At(table + 2);
    // Tested before use: a negative count would become a huge size_t in the resize, and zero rows
    // per strip would make readRow divide by zero.
    if (strips < 1 || strips > kMostStrips || layout.rowsPerStrip < 1)
        return false;
    layout.stripOffsets.resize(size_t(strips));
    // Offsets start at byte 8, four bytes each, so the most strips allowed, 256, end at 8 + 4 *
    // 256 = 1032, the table's full size.
    for (int i = 0; i < strips; ++i)
        layout.stripOffsets[size_t(i)] = int32At(table + 8 + 4 * i);
    return true;
}

// Strip sizes from the offsets and the end of the image data; false when a strip does not
// lie inside the file or the strips go backwards.
bool sizeStrips(const Trailer& trailer, int64_t imageEnd, Kg4Layout& layout)
{
    const size_t strips = layout.stripOffsets.size();
    layout.stripSizes.resize(strips);
    // A strip runs to the start of the next, and the last one to imageEnd: offsets 4 and 1000 with
    // imageEnd 1800 give sizes 996 and 800.
    for (size_t i = 0; i < strips; ++i) {
        const int64_t start = layout.stripOffsets[i];
        const int64_t end = i + 1 < strips ? layout.stripOffsets[i + 1] : imageEnd;
        // Bytes 0 to 3 are the size header, so no strip may start before 4. An empty strip passes.
        if (start < 4 || end < start || !insideFile(trailer, start, end - start))
            return false;
        layout.stripSizes[i] = int32_t(end - start);
    }
    return true;
}

}  // namespace

int describeKg4(const FileHandle& file, Kg4Layout& layout)
{
    layout = {};
    Trailer trailer;
    const TrailerRead read = readTrailer(file, trailer);
    // The format number is tested ahead of kDamaged: readTrailer fills it before it rejects a
    // directory, so a broken file with another number is refused as not KG4 instead of damaged.
    if (read == TrailerRead::kNone || trailer.formatNumber != kKg4FormatNumber)
        return kNotThisFormat;
    if (read == TrailerRead::kDamaged)
        return kDamaged;
    uint8_t size[4];
    if (!file.readExactly(0, size, sizeof size))
        return kDamaged;
    // The size header is big-endian, unlike the trailer and strip table: bytes 08 98 give 2200
    // lines.
    layout.lines = bigEndian16At(size);
    layout.pixelsPerLine = bigEndian16At(size + 2);
    int64_t imageEnd = -1;
    bool haveStrips = false;
    for (const TrailerEntry& entry : trailer.entries) {
        switch (entry.type) {
        // Here length is a value, the end of the image data; sizeStrips later holds it to the file
        // size. A repeated entry replaces the earlier value, while for strip tables the first one
        // counts.
        case 1:
            imageEnd = entry.length;
            break;
        case 2:
            if (!insideFile(trailer, entry.offset, kParameterRecordBytes))
                return kDamaged;
            break;
        case 3:
            if (haveStrips)
                break;
            if (!readStripTable(file, trailer, entry, layout))
                return kDamaged;
            haveStrips = true;
            break;
        // The items must fit their record: 3 need 3 * 168 = 504 bytes, so a length of 500 is
        // damaged.
        case 5:
            if (!insideFile(trailer, entry.offset, entry.length) || entry.items < 0 ||
                int64_t(entry.items) * kEditRecordBytes > entry.length)
                return kDamaged;
            break;
        default:
            break;
        }
    }
    // sizeStrips runs only once a table and an end are known. The last test gives every line a
    // strip: 3 strips of 128 rows serve 384 lines, and 385 are refused.
    if (layout.lines < 1 || layout.pixelsPerLine < 1 || !haveStrips || imageEnd < 0 ||
        !sizeStrips(trailer, imageEnd, layout) ||
        int64_t(layout.stripOffsets.size()) * layout.rowsPerStrip < layout.lines)
        return kDamaged;
    return kIdentified;
}

}  // namespace PixaFormats

// m_layout must stay declared before m_answer: members are initialised in that order, and
// describeKg4 fills the layout while m_answer is being initialised.
Kg4ReadFile::Kg4ReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations)),
      m_answer(this->file().isOpen() ? PixaFormats::describeKg4(this->file(), m_layout)
                                     : Pixa::ImageFormatCodec::kNotThisFormat)
{
}

Kg4ReadFile::~Kg4ReadFile() = default;

int Kg4ReadFile::numFrames()
{
    return m_answer == Pixa::ImageFormatCodec::kIdentified ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* Kg4ReadFile::openFrame(int index)
{
    if (index != 0 || numFrames() == 0)
        return nullptr;
    return new Kg4ReadFileFrame(fileSpecifier(), m_layout, takeCorrelations());
}

Kg4ReadFileFrame::Kg4ReadFileFrame(const Pixa::FileSpecifier& file, PixaFormats::Kg4Layout layout,
                                   std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_file(file),
      m_handle(std::make_shared<PixaFormats::FileHandle>(
          PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file)))),
      m_layout(std::move(layout)),
      m_correlations(std::move(correlations))
{
    PixaFormats::readSideFiles(m_correlations.get(), {m_layout.lines, m_layout.pixelsPerLine});
}

Kg4ReadFileFrame::~Kg4ReadFileFrame() = default;

int Kg4ReadFileFrame::frameNumber()
{
    return 0;
}

void Kg4ReadFileFrame::getSize(int& height, int& width)
{
    height = m_layout.lines;
    width = m_layout.pixelsPerLine;
}

int Kg4ReadFileFrame::dataModelType()
{
    return Pixa::DataModelAttributes::kBitonalModel;
}

Pixa::DataModelAttributes::PixelType Kg4ReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::kOneBit;
}

int Kg4ReadFileFrame::bitsPerPixel()
{
    return 1;
}

int Kg4ReadFileFrame::orientation()
{
    return 0;
}

int Kg4ReadFileFrame::numPaletteEntries()
{
    return 0;
}

void Kg4ReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* Kg4ReadFileFrame::createRowIterator()
{
    return new Kg4RowIteratorUC_1_1(m_handle, m_layout);
}

bool Kg4ReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* Kg4ReadFileFrame::createPropertySetIterator()
{
    auto* set = new Kg4PropertySetIterator(m_file);
    PixaFormats::appendValidCorrelations(m_correlations.get(), *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* Kg4ReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    return PixaFormats::takePropertyNamed(createPropertySetIterator(), name);
}

Pixa::FormatCodecPropertyInterface* Kg4ReadFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::takePropertyOfId(createPropertySetIterator(), propertyId);
}

// Rows are padded to whole bytes: 1728 pixels take 216 bytes, 1729 take 217.
Kg4RowIteratorUC_1_1::Kg4RowIteratorUC_1_1(std::shared_ptr<PixaFormats::FileHandle> file,
                                           const PixaFormats::Kg4Layout& layout)
    : m_file(std::move(file)), m_layout(layout), m_rowBytes((layout.pixelsPerLine + 7) / 8)
{
}

Kg4RowIteratorUC_1_1::~Kg4RowIteratorUC_1_1() = default;

int Kg4RowIteratorUC_1_1::bytesPerRow()
{
    return m_rowBytes;
}

void Kg4RowIteratorUC_1_1::readRow(Pixa::DataBuffer& row)
{
    // Rows the file ends before, or that a bad code word damaged, are not the file's: the
    // read fails rather than show paper or garbage for them.
    if (!row.data() || m_row < 0 || m_row >= m_layout.lines)
        PixaFormats::throwCorruptImage();
    // Stays within the strip vectors because describeKg4 made sure the strips cover the lines.
    // With 128 rows per strip, row 300 is in strip 2, which starts at row 256.
    const int32_t strip = m_row / m_layout.rowsPerStrip;
    // Group 4 codes a row against the one above, so decoding only goes forward from a strip's
    // start. Asking again for row 300 finds m_nextDecoded at 301 and reloads the strip.
    if (!m_decoder || strip != m_strip || m_row < m_nextDecoded) {
        m_compressed.resize(size_t(m_layout.stripSizes[size_t(strip)]));
        if (m_file->readAt(m_layout.stripOffsets[size_t(strip)], m_compressed.data(), m_compressed.size()) !=
            m_compressed.size())
            PixaFormats::throwCorruptImage();
        m_stripStream = std::make_unique<DecodeBlockStream>(m_compressed.data(), int32_t(m_compressed.size()));
        m_stripStream->open(Pixa::DataStreamInterface::kRead);
        m_decoder.reset(newCCITTDecoder());
        m_decoder->init(2, 0, m_layout.pixelsPerLine);
        m_decoder->attachStream(m_stripStream.get());
        m_strip = strip;
        m_nextDecoded = strip * m_layout.rowsPerStrip;
    }
    // Rows the caller stepped over are decoded and dropped.
    m_decoded.resize(size_t(m_rowBytes));
    for (; m_nextDecoded <= m_row; ++m_nextDecoded)
        if (!m_decoder->decodeRows(m_decoded.data(), m_rowBytes)) {
            m_decoder.reset();  // the strip is decoded again from its start if asked again
            PixaFormats::throwCorruptImage();
        }
    // A short buffer gets what fits of the row.
    std::memcpy(row.data(), m_decoded.data(), size_t(std::clamp(row.numBytes(), 0, m_rowBytes)));
}

// Does not report the end: the result is true even past the last row, where readRow throws, so
// callers count with numRows.
bool Kg4RowIteratorUC_1_1::nextRow()
{
    ++m_row;
    return true;
}

int Kg4RowIteratorUC_1_1::numRows()
{
    return m_layout.lines;
}

int Kg4RowIteratorUC_1_1::rowLength()
{
    return m_layout.pixelsPerLine;
}

// Dropping the decoder is enough to make the next readRow load its strip afresh, whatever m_strip
// and m_nextDecoded still hold.
void Kg4RowIteratorUC_1_1::start()
{
    m_row = 0;
    m_decoder.reset();
}

void Kg4RowIteratorUC_1_1::finish()
{
    m_decoder.reset();
    m_stripStream.reset();
    m_compressed.clear();
}
