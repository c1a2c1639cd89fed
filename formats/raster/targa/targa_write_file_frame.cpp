/*
 * Turns the settings of an output frame into the Targa header and colour map that
 * TargaWriteFile::write puts out. The model type, or a palette, decides image type and stored
 * depth; the two bit setters only check and record their value against the type set so far. They
 * therefore belong after setDataModelType, as a later change of type does not check them again.
 */
#include "formats/raster/targa/targa_read_file.h"
#include "formats/raster/targa/targa_write_file.h"

#include "formats/framework/write_file.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

void TargaFileWriter::set16(size_t at, int value)
{
    // Low byte first: 640 is stored as 0x80, 0x02. Higher bits are cut off, so callers keep the
    // value within 16 bits.
    header[at] = uint8_t(value);
    header[at + 1] = uint8_t(value >> 8);
}

// 256 entries of 24 bits from entry 0, indexes of 8 bits.
void TargaFileWriter::makeColourMapped()
{
    // hasColourMap() goes by this byte, which also moves the pixel data 768 bytes further back.
    header[1] = 1;
    header[2] = 1;
    set16(3, 0);
    set16(5, 256);
    header[7] = 24;
    header[16] = 8;
}

TargaWriteFileFrame::TargaWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations), std::make_unique<TargaPropertySetIterator>())
{
}

TargaWriteFileFrame::~TargaWriteFileFrame() = default;

void TargaWriteFileFrame::setSize(int height, int width)
{
    CommonWriteFileFrame::setSize(height, width);
    // The base class keeps any size, the header only one that fits. On a new frame a refused size
    // leaves zeros, which write() rejects.
    if (height >= 1 && height <= 65534 && width >= 1 && width <= 65534) {
        m_writer.set16(12, width);
        m_writer.set16(14, height);
    }
}

void TargaWriteFileFrame::setDataModelType(int type)
{
    switch (type) {
    case DataModelAttributes::kRgbModel:
        // Switches off a colour map chosen earlier, so neither its bytes nor its space end up in
        // the file.
        m_writer.header[1] = 0;
        m_writer.header[2] = 2;
        m_writer.header[16] = 24;
        break;
    case DataModelAttributes::kPaletteModel:
        m_writer.makeColourMapped();
        break;
    case DataModelAttributes::kGrayModel:
        m_writer.header[1] = 0;
        m_writer.header[2] = 3;
        m_writer.header[16] = 8;
        break;
    default:
        throwWriterError(WriterError::kInvalidColorModel);
    }
    // Reached only for a known type; a refused one leaves both header and stored type as they
    // were.
    m_dataModelType = type;
}

void TargaWriteFileFrame::setBitsPerPixel(int bits)
{
    // These are the widths write() reads from the rows: four bytes a pixel for true colour, one
    // for palette and gray. Type 0 accepts either.
    const bool allowed = m_dataModelType == 0 ? bits == 8 || bits == 32
                         : m_dataModelType == DataModelAttributes::kRgbModel ? bits == 32
                                                                             : bits == 8;
    if (!allowed)
        throwWriterError(WriterError::kInvalidBitsPerPixel);
    m_bitsPerPixel = bits;
}

void TargaWriteFileFrame::setBitsUsed(int bits)
{
    // True colour may claim 24 or 32 bits, but the header's depth stays 24 in both cases.
    const bool allowed = m_dataModelType == 0 ? bits == 8 || bits == 24 || bits == 32
                         : m_dataModelType == DataModelAttributes::kRgbModel ? bits == 24 || bits == 32
                                                                             : bits == 8;
    if (!allowed)
        throwWriterError(WriterError::kInvalidBitsPerPixel);
    m_bitsUsed = bits;
}

void TargaWriteFileFrame::setPalette(const unsigned char* rgb)
{
    if (!rgb)
        return;
    // Cleared first, so colours of an earlier, longer palette do not survive behind the new
    // entries.
    m_palette = {};
    CommonWriteFileFrame::setPalette(rgb);
    for (size_t i = 0; i < 256; ++i) {
        // Entry 1 with red 10, green 20, blue 30 lands in bytes 3 to 5 as 30, 20, 10.
        m_writer.colourMap[3 * i] = m_palette[3 * i + 2];
        m_writer.colourMap[3 * i + 1] = m_palette[3 * i + 1];
        m_writer.colourMap[3 * i + 2] = m_palette[3 * i];
    }
    // A palette alone is enough to give the header an image type, without a call to
    // setDataModelType.
    if (!m_writer.hasColourMap())
        m_writer.makeColourMapped();
}

Pixa::FormatCodecPropertySetIterator* TargaWriteFileFrame::newPropertySetIterator()
{
    auto* set = new TargaPropertySetIterator();
    appendCorrelations(*set, false);
    return set;
}
