/*
 * Opens a raw image through its companions and presents it as one composite frame, as one plane of
 * deeper samples, or as a composite followed by its planes. SpotReadFile::open() keeps a header
 * only when its status is valid, and openFrame() chooses the frame class from that header. Frames
 * open the raw file themselves and give out row iterators and properties. The composite has a
 * colour table applied to its rows, whereas a plane delivers its samples as stored and offers the
 * table as a property.
 */
#include "formats/geospatial/geospot/spot_read_file.h"

#include "formats/geospatial/geospot/spot_properties.h"
#include "formats/geospatial/geospot/spot_row_iterators.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether the header's bits describe 8-bit samples: one band of 8 bits, or NBANDS bands
// of 8 bits counted together.
bool eightBitSamples(const SpotHeader& header)
{
    // Three bands with NBITS 8 or NBITS 24 both pass; a single band passes with 8 alone.
    return header.bits() == 8 || (header.bands() >= 3 && header.bits() == header.bands() * 8);
}

bool isNamed(const Pixa::StringBuffer& name, const char* text)
{
    return Pixa::stringBuffersEqual(name, Pixa::AsciiStringBuffer(text));
}

int64_t rawSize(const Pixa::FileSpecifier& raw)
{
    // The -1 given for a raw file that cannot be opened matches no layout, so the header never
    // becomes valid for it.
    if (!PixaFormats::namesRealFile(raw))
        return -1;
    const auto file = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(raw));
    return file.isOpen() ? file.size() : -1;
}

}  // namespace

SpotReadFile::SpotReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& raw,
                           Pixa::FindFileInterface* finder)
    : m_codec(codec), m_companions(codec, raw, finder)
{
    open();
}

SpotReadFile::SpotReadFile(Pixa::ImageFormatCodec* codec, const SpotReadFile& other)
    : m_codec(codec), m_companions(other.m_companions.again())
{
    open();
}

void SpotReadFile::open()
{
    const auto headerFile = m_companions.find(".hdr");
    if (!headerFile)
        return;
    auto header = std::make_unique<SpotHeader>(m_companions, rawSize(m_companions.raw()));
    // m_header stays null for an unusable header, and that is the mark of a failed opening:
    // numFiles() then gives 0 and openFrame() gives null.
    if (header->status() != SpotHeader::kValid)
        return;
    m_header = std::move(header);
    m_headerFile = *headerFile;
    m_frames = 1;
    // A lookup table adds one plane for each band to the composite: 2 frames for one band, 4 for
    // three. A palette image has a table size of 0 and so keeps its single frame.
    if (eightBitSamples(*m_header) && m_header->colorTableSize() > 0)
        m_frames = m_header->bands() == 1 ? 2 : 4;
}

SpotReadFile::~SpotReadFile() = default;

Pixa::ImageFormatCodec* SpotReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& SpotReadFile::fileSpecifier() const
{
    return m_companions.raw();
}

int SpotReadFile::numFiles()
{
    // The raw file and the header; colour and rotation files are not counted.
    return m_header ? 2 : 0;
}

Pixa::FileSpecifier SpotReadFile::getFile(int index)
{
    return index == 0 ? m_companions.raw() : m_headerFile;
}

int SpotReadFile::numFrames()
{
    return m_frames;
}

Pixa::ReadImageFileFrameInterface* SpotReadFile::openFrame(int index)
{
    if (!m_header)
        return nullptr;
    // Samples of another depth have no composite, so whatever the index, the caller gets band 0 as
    // a plane.
    if (!eightBitSamples(*m_header))
        return new SpotReadDataPlane(m_companions.raw(), *m_header, 0);
    // With a single frame the index is not looked at. Otherwise index 0 is the composite and index
    // 3 is band 2; for three bands an index of 4 gives null.
    if (m_frames != 1 && index != 0) {
        // A plane stands for an existing band only.
        if (index < 1 || index > m_header->bands())
            return nullptr;
        return new SpotReadDataPlane(m_companions.raw(), *m_header, index - 1);
    }
    return new SpotReadFileFrame(m_companions.raw(), *m_header);
}

SpotFrameBase::SpotFrameBase(const Pixa::FileSpecifier& raw, const SpotHeader& header) : m_header(header)
{
    // A failure to open is not reported here: sizes and properties still work from the header, and
    // createRowIterator() gives null.
    if (PixaFormats::namesRealFile(raw))
        m_file = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(raw));
}

SpotFrameBase::~SpotFrameBase() = default;

void SpotFrameBase::getSize(int& height, int& width)
{
    height = m_header.rows();
    width = m_header.columns();
}

int SpotFrameBase::orientation()
{
    return 0;
}

bool SpotFrameBase::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertyInterface* SpotFrameBase::getPropertyByKind(int propertyId)
{
    return propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId ? new SpotCorrelation(m_header) : nullptr;
}

SpotReadFileFrame::SpotReadFileFrame(const Pixa::FileSpecifier& raw, const SpotHeader& header)
    : SpotFrameBase(raw, header)
{
    if (header.bits() != 8)
        return;
    if (header.bands() == 3) {
        m_dataModel = Pixa::DataModelAttributes::kRgbModel;
        m_pixelType = Pixa::DataModelAttributes::kThirtyTwoBit;
        // Three samples of 8 bits count as 24, while the pixel type is that of the 32-bit pixels
        // they are delivered in.
        m_bitsPerPixel = 24;
    } else if (header.bands() == 1) {
        m_dataModel = header.paletteEntries() == 256 ? Pixa::DataModelAttributes::kPaletteModel
                                                     : Pixa::DataModelAttributes::kGrayModel;
        m_pixelType = Pixa::DataModelAttributes::kEightBit;
        m_bitsPerPixel = 8;
    }
    // Palette rows must stay indices, since their colours go out through getPalette(). For the
    // other models the table is applied while rows are read.
    m_tablesApply = m_dataModel != Pixa::DataModelAttributes::kPaletteModel && header.colorTableSize() > 0;
}

SpotReadFileFrame::~SpotReadFileFrame() = default;

int SpotReadFileFrame::frameNumber()
{
    return 0;
}

int SpotReadFileFrame::dataModelType()
{
    return m_dataModel;
}

Pixa::DataModelAttributes::PixelType SpotReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::PixelType(m_pixelType);
}

int SpotReadFileFrame::bitsPerPixel()
{
    return m_bitsPerPixel;
}

int SpotReadFileFrame::numPaletteEntries()
{
    return m_dataModel == Pixa::DataModelAttributes::kPaletteModel ? m_header.paletteEntries() : 0;
}

void SpotReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // The count is in entries of three bytes: asking for 100 copies 300 bytes. Outside the palette
    // model numPaletteEntries() is 0, so nothing is copied.
    const int entries = std::min(count, numPaletteEntries());
    if (entries > 0 && rgb)
        std::memcpy(rgb, m_header.palette(), size_t(entries) * 3);
}

Pixa::RowIteratorInterface* SpotReadFileFrame::createRowIterator()
{
    if (m_dataModel == 0 || !m_file.isOpen())
        return nullptr;
    if (m_header.bands() == 1) {
        std::optional<std::array<uint8_t, 256>> table;
        if (m_tablesApply)
            table = m_header.channel(0);
        return new SpotRowIterator_8_8(m_file, m_header, table);
    }
    std::optional<std::array<std::array<uint8_t, 256>, 3>> tables;
    if (m_tablesApply)
        tables = std::array<std::array<uint8_t, 256>, 3>{m_header.channel(0), m_header.channel(1), m_header.channel(2)};
    return new SpotRowIterator_24_32(m_file, m_header, m_header.reversedBands(), tables);
}

Pixa::FormatCodecPropertySetIterator* SpotReadFileFrame::createPropertySetIterator()
{
    auto* set = new SpotPropertySetIterator;
    set->append(SpotCorrelation(m_header));
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* SpotReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    // The name is compared with this fixed text and not with the one SpotCorrelation loads from
    // the resources.
    return isNamed(name, "Spot correlation") ? new SpotCorrelation(m_header) : nullptr;
}

SpotReadDataPlane::SpotReadDataPlane(const Pixa::FileSpecifier& raw, const SpotHeader& header, int band)
    : SpotFrameBase(raw, header), m_band(band)
{
    // Samples of 9 to 16 bits travel in 16-bit pixels while the real depth is still reported: a
    // 12-bit band gives 12 bits per pixel.
    if (header.bands() == 1 && header.bits() >= 9 && header.bits() <= 16) {
        m_bitsPerPixel = header.bits();
        m_pixelType = Pixa::DataModelAttributes::kSixteenBit;
    }
    if (header.colorTableSize() > 0) {
        // The colour file's channel of the band's place: red, green, blue in file order,
        // or blue, green, red when the bands are reversed.
        int channel = 0;
        // With reversed bands, band 0 takes channel 2, band 1 keeps channel 1 and band 2 takes
        // channel 0. A single band uses channel 0.
        if (header.bands() == 3)
            channel = header.reversedBands() ? 2 - band : band;
        m_table = header.channel(channel);
    }
}

SpotReadDataPlane::~SpotReadDataPlane() = default;

int SpotReadDataPlane::frameNumber()
{
    // The reverse of the step in openFrame(): band 0 is frame 1, as frame 0 is the composite.
    return m_band + 1;
}

int SpotReadDataPlane::dataModelType()
{
    return 0;
}

Pixa::DataModelAttributes::PixelType SpotReadDataPlane::pixelType()
{
    return Pixa::DataModelAttributes::PixelType(m_pixelType);
}

int SpotReadDataPlane::bitsPerPixel()
{
    return m_bitsPerPixel;
}

int SpotReadDataPlane::numPaletteEntries()
{
    return 0;
}

void SpotReadDataPlane::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* SpotReadDataPlane::createRowIterator()
{
    if (!m_file.isOpen())
        return nullptr;
    if (m_header.bands() == 1 && m_header.bits() == 8)
        return new SpotRowIterator_8_8(m_file, m_header, std::nullopt);
    // The last argument follows the pixel type: 2 for 16-bit pixels, otherwise 1.
    return new SpotRowIterator_Band(m_file, m_header, m_header.bands() >= 2 ? m_band : 0,
                                    m_pixelType == Pixa::DataModelAttributes::kSixteenBit ? 2 : 1);
}

Pixa::FormatCodecPropertySetIterator* SpotReadDataPlane::createPropertySetIterator()
{
    auto* set = new SpotPropertySetIterator;
    set->append(SpotCorrelation(m_header));
    // The conditions for the mapping and the table are the same as in getProperty(); change both
    // together, or a property would be listed but not found by name.
    if (m_header.bands() > 1 && m_band < 3)
        set->append(SpotPlanarMapping(m_band));
    if (m_table)
        set->append(SpotTableLookup(*m_table));
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* SpotReadDataPlane::getProperty(const Pixa::StringBuffer& name)
{
    if (isNamed(name, "Spot correlation"))
        return new SpotCorrelation(m_header);
    if (isNamed(name, "Planar mapping") && m_header.bands() > 1 && m_band < 3)
        return new SpotPlanarMapping(m_band);
    // A plane without a colour table falls through to null, like an unknown name.
    if (isNamed(name, "Color Loading table") && m_table)
        return new SpotTableLookup(*m_table);
    return nullptr;
}
