/*
 * Collects the parameters of one JPEG, then drives libjpeg over the rows of the image. The data
 * model type comes first, because the depth checks depend on the colour space it picks and because
 * it empties the property list. Accepted properties wait in that list until encode() goes through
 * it twice, once to set up the compressor and once for the comments. writeSideFiles() reads the
 * same list afterwards, so it must not be reset in between.
 */
#include "formats/raster/jfif/jfif_write_file_frame.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/jfif/jfif_library_p.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

using Id = Pixa::FormatCodecPropertyInterface;

namespace {

[[noreturn]] void throwInvalidBits()
{
    Pixa::throwPixa<Pixa::FormatCodecException>("Invalid bits used per pixel", Pixa::kCodecInvalidBitsPerPixel);
}

[[noreturn]] void throwInvalidParameter()
{
    Pixa::throwPixa<Pixa::FormatCodecException>("Invalid parameter", Pixa::kCodecInvalidColorModel);
}

// The narrow bytes of a comment and its terminator, as far as one marker holds them.
std::string commentBytes(const Pixa::StringBuffer& text)
{
    std::string bytes;
    if (text.encoding() != Pixa::StringBuffer::kWide && text.data() && text.numBytes() > 0) {
        const auto* chars = static_cast<const char*>(text.data());
        bytes.assign(chars, strnlen(chars, size_t(text.numBytes())));
    }
    // Cut before the terminator is added, so the result has between 1 and kMaxWriteLength + 1
    // bytes; wide or missing text becomes a lone terminator.
    bytes.resize(std::min<size_t>(bytes.size(), JfifComment::kMaxWriteLength));
    bytes.push_back('\0');
    return bytes;
}

// Applies a property of the list to the compressor before it starts.
void configure(jpeg_compress_struct& info, const Pixa::FormatCodecPropertyInterface& property)
{
    if (const auto* progressive = dynamic_cast<const JfifProgressiveOutput*>(&property)) {
        bool wanted = false;
        progressive->getValue(wanted);
        // The progressive flag alone changes nothing: a scan script makes the file so.
        if (wanted)
            jpeg_simple_progression(&info);
    } else if (const auto* density = dynamic_cast<const Pixa::FormatCodecDensity*>(&property)) {
        double x = 0;
        double y = 0;
        int units = 0;
        density->getValues(x, y);
        density->getUnits(units);
        // Both values must fit libjpeg's 16-bit fields or neither is used and the defaults stay;
        // NaN fails too. Fractions are dropped, so 300.7 is written as 300.
        if (x > 0 && x < 65536 && y > 0 && y < 65536) {
            // JFIF numbers its units the other way round, 1 for dots per inch and 2 for dots per
            // centimetre; 0 leaves only the ratio of the two values.
            info.density_unit = units == 1 ? 2 : units == 2 ? 1 : 0;
            info.X_density = UINT16(x);
            info.Y_density = UINT16(y);
        }
    } else if (const auto* quality = dynamic_cast<const Pixa::FormatCodecIntProperty*>(&property);
               quality && property.getId() == 2) {
        // Id 2 tells the compression setting from other integer properties. TRUE holds the
        // quantisation entries to 255, as baseline JPEG needs; a quality outside 0-100 leaves the
        // default.
        const int q = quality->getValue();
        if (q >= 0 && q <= 100)
            jpeg_set_quality(&info, q, TRUE);
    }
}

}  // namespace

JfifWriteFileFrame::JfifWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations)), m_properties(std::make_unique<JfifPropertySetIterator>())
{
}

JfifWriteFileFrame::~JfifWriteFileFrame() = default;

void JfifWriteFileFrame::setDataModelType(int type)
{
    m_dataModelType = type;
    if (type == Pixa::DataModelAttributes::kRgbModel)
        m_colourSpace = JCS_RGB;
    else if (type == Pixa::DataModelAttributes::kGrayModel)
        m_colourSpace = JCS_GRAYSCALE;
    // Runs even for a type that changed nothing, so properties have to be given after the model.
    resetProperties();
}

void JfifWriteFileFrame::setBitsPerPixel(int bits)
{
    // While no colour space is set, either depth passes. encode() derives its pixel size from the
    // colour space, not from this value.
    const bool fits = m_colourSpace == JCS_GRAYSCALE ? bits == 8
                      : m_colourSpace == JCS_RGB     ? bits == 32
                                                     : bits == 8 || bits == 32;
    if (!fits)
        throwInvalidBits();
    m_bitsPerPixel = bits;
}

void JfifWriteFileFrame::setBitsUsed(int bits)
{
    const bool colour = bits == 24 || bits == 32;
    const bool fits = m_colourSpace == JCS_GRAYSCALE ? bits == 8 : m_colourSpace == JCS_RGB ? colour : bits == 8 || colour;
    if (!fits)
        throwInvalidBits();
    m_bitsUsed = bits;
}

void JfifWriteFileFrame::setNumPaletteEntries(int)
{
    throwInvalidParameter();
}

void JfifWriteFileFrame::setPalette(const unsigned char*)
{
    throwInvalidParameter();
}

Pixa::FormatCodecPropertySetIterator* JfifWriteFileFrame::newPropertySetIterator()
{
    auto* set = new JfifPropertySetIterator;
    set->append(JfifDensity());
    set->append(JfifCompression());
    set->append(JfifComment());
    set->append(JfifProgressiveOutput());
    appendCorrelations(*set, false);
    return set;
}

// Searches a newly made sample list, so the result does not carry values given to setProperty().
// It has to be a clone, as the list dies on return; the caller owns it, and null means no such
// name.
Pixa::FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step())
        if (!dynamic_cast<const Pixa::FormatCodecCorrelation*>(set->current()) &&
            Pixa::stringBuffersEqual(set->current()->getName(), name))
            return set->current()->clone();
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* JfifWriteFileFrame::getPropertyByKind(int propertyId)
{
    switch (propertyId) {
    case 2:
        return new JfifCompression();
    case Id::kDensityId:
        return new JfifDensity();
    case Id::kCorrelationId:
        // Only the first correlation is returned. start() moves the list's own cursor, so a walk
        // in progress over the same list would lose its place.
        if (Pixa::FormatCodecPropertySetIterator* set = correlations()) {
            set->start();
            return set->endOfList() ? nullptr : set->current()->clone();
        }
        return nullptr;
    default:
        return nullptr;
    }
}

bool JfifWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    const int id = property.getId();
    bool accepted = id == 2 || id == Id::kDensityId || dynamic_cast<const JfifProperty*>(&property);
    // Replaces the verdict above, so a correlation that is invalid or of another class never
    // reaches the list.
    if (id == Id::kCorrelationId) {
        const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property);
        accepted = correlation && correlation->isValid();
    }
    if (accepted)
        m_properties->append(property);
    return accepted;
}

void JfifWriteFileFrame::resetProperties()
{
    m_properties = std::make_unique<JfifPropertySetIterator>();
}

bool JfifWriteFileFrame::isComplete()
{
    return m_colourSpace != 0 && m_width > 0 && m_height > 0;
}

bool JfifWriteFileFrame::encode(const PixaFormats::JfifByteChannel& channel, Pixa::RowIteratorInterface& rows)
{
    PixaFormats::JfifCompressor compressor(channel);
    jpeg_compress_struct& info = compressor.info();
    const bool colour = m_colourSpace == JCS_RGB;
    info.image_width = JDIMENSION(m_width);
    info.image_height = JDIMENSION(m_height);
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // libjpeg derives its defaults from the component count and colour space, so those are set
    // before; the DCT method and the properties come after, or the defaults would overwrite them.
    compressor.guarded([&] { jpeg_set_defaults(&info); });
    info.dct_method = JDCT_FLOAT;
    for (m_properties->start(); !m_properties->endOfList(); m_properties->step()) {
        const Pixa::FormatCodecPropertyInterface* property = m_properties->current();
        compressor.guarded([&] { configure(info, *property); });
    }
    compressor.guarded([&] { jpeg_start_compress(&info, TRUE); });
    // A marker has to go between the start and the first scanline. Each comment in the list gets a
    // marker of its own.
    for (m_properties->start(); !m_properties->endOfList(); m_properties->step())
        if (const auto* comment = dynamic_cast<const JfifComment*>(m_properties->current())) {
            Pixa::StringBuffer text;
            comment->getValue(text);
            const std::string bytes = commentBytes(text);
            const auto* data = reinterpret_cast<const JOCTET*>(bytes.data());
            const auto length = unsigned(bytes.size());
            compressor.guarded([&] { jpeg_write_marker(&info, JPEG_COM, data, length); });
        }

    // Rows of 32-bit pixels are packed to red, green, blue in place.
    const size_t pixelBytes = colour ? 4 : 1;
    // The buffer holds the full width even if the iterator reports fewer bytes: 100 colour pixels
    // need 400, so a reported 300 still gives 400, while 512 gives 512.
    const size_t bytes = std::max(size_t(m_width) * pixelBytes, size_t(std::max(rows.bytesPerRow(), 0)));
    if (bytes > size_t(INT_MAX))
        PixaFormats::throwCorruptJpeg();
    Pixa::DataBuffer row(static_cast<int>(bytes));
    rows.start();
    for (int32_t y = 0; y < m_height; ++y) {
        rows.readRow(row);
        uint8_t* pixels = row.data();
        if (colour)
            for (size_t x = 0; x < size_t(m_width); ++x) {
                // The write position never passes the read position: pixel 1 moves from bytes 4-6
                // to 3-5 once pixel 0 is done. The fourth byte is dropped.
                pixels[3 * x] = pixels[4 * x];
                pixels[3 * x + 1] = pixels[4 * x + 1];
                pixels[3 * x + 2] = pixels[4 * x + 2];
            }
        JSAMPROW line = pixels;
        compressor.guarded([&] { jpeg_write_scanlines(&info, &line, 1); });
        // nextRow() is not asked after the last row, so jpeg_finish_compress() is reached only
        // with all m_height rows written, which it requires.
        if (y + 1 < m_height && !rows.nextRow()) {
            // Asked to stop: the compressor is dropped unfinished with what it holds.
            rows.finish();
            return false;
        }
    }
    rows.finish();
    compressor.guarded([&] { jpeg_finish_compress(&info); });
    return true;
}

void JfifWriteFileFrame::writeSideFiles()
{
    PixaFormats::writeSideFiles(*m_properties, m_height, m_width, 8);
}
