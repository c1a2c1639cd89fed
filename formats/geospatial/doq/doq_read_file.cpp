/*
 * Opens a DOQ frame by reading the header in the frame's constructor and keeping size, colour
 * model and data offset, so later queries answer from members and pixels wait for a row iterator.
 * The read file owns the side-file correlations; a frame borrows them by raw pointer, holds the
 * file handle by reference and passes that reference to its row iterators. The read file must
 * therefore outlive both. Property lookups build a fresh set on each call from the header and the
 * correlations.
 */
#include "formats/geospatial/doq/doq_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/property_lookup.h"
#include "formats/geospatial/doq/doq_header_reader.h"
#include "formats/geospatial/doq/doq_properties.h"
#include "formats/geospatial/doq/doq_row_iterators.h"

namespace {

constexpr int kGray = Pixa::DataModelAttributes::kGrayModel;
constexpr int kRgb = Pixa::DataModelAttributes::kRgbModel;

}  // namespace

DoqReadFile::DoqReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    // The argument was already passed on to the base class with std::move and must not be used
    // here, so the set is fetched back from the base.
    m_correlations = takeCorrelations();
}

DoqReadFile::~DoqReadFile() = default;

Pixa::ReadImageFileFrameInterface* DoqReadFile::openFrame(int index)
{
    // The codec identifies the file again on every open, so a file that no longer passes gives
    // null even though the read file exists.
    if (numFrames() == 0 || index < 0 || index > numFrames() ||
        formatCodec()->identifyFile(fileSpecifier(), nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return nullptr;
    return new DoqReadFileFrame(file(), index, m_correlations.get());
}

DoqReadFileFrame::DoqReadFileFrame(const PixaFormats::FileHandle& file, int index,
                                   Pixa::FormatCodecPropertySetIterator* correlations)
    : m_correlations(correlations), m_file(file), m_index(index)
{
    DoqHeaderReader header(file);
    int samples = 0;
    int lines = 0;
    int bits = 0;
    int content = 0;
    int organization = 0;
    // The values go into locals and reach the members only when every read succeeds. A header that
    // fails at any step leaves size, model and offset at 0, and the frame still exists.
    if (header.isValidHeader() && header.getSamplesAndLines(samples, lines) && header.getBitsPerPixel(bits) &&
        header.getBandContent(content) && header.getBandOrganization(organization)) {
        m_samples = samples;
        m_lines = lines;
        m_bitsPerPixel = bits;
        m_organization = organization;
        m_dataOffset = header.dataOffset();
        if (bits == 8)
            m_pixelType = Pixa::DataModelAttributes::kEightBit;
        if (content == kDoqBlackAndWhite) {
            m_dataModel = kGray;
        } else if (content == kDoqRgb) {
            m_dataModel = kRgb;
            // Replaces the eight-bit type that the test on bits may just have set, so it has to
            // come after that test.
            m_pixelType = Pixa::DataModelAttributes::kThirtyTwoBit;
        }
    }
    // Has to follow the header read because it needs the size, lines first; after a failed header
    // it is given 0 by 0.
    PixaFormats::readSideFiles(m_correlations, {m_lines, m_samples});
}

DoqReadFileFrame::~DoqReadFileFrame() = default;

int DoqReadFileFrame::frameNumber()
{
    return m_index;
}

void DoqReadFileFrame::getSize(int& height, int& width)
{
    height = m_lines;
    width = m_samples;
}

int DoqReadFileFrame::dataModelType()
{
    return m_dataModel;
}

Pixa::DataModelAttributes::PixelType DoqReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::PixelType(m_pixelType);
}

int DoqReadFileFrame::bitsPerPixel()
{
    // Describes the rows handed out, not the header's figure: RGB gives 32 because the row
    // iterator adds a fourth byte to the three in the file.
    return m_dataModel == kRgb ? 32 : m_dataModel == kGray ? 8 : 0;
}

int DoqReadFileFrame::orientation()
{
    return 0;
}

int DoqReadFileFrame::numPaletteEntries()
{
    return 0;
}

void DoqReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* DoqReadFileFrame::createRowIterator()
{
    if (m_dataModel == kGray)
        return new DoqRowIteratorGray(m_file, m_lines, m_samples, m_dataOffset);
    // RGB also depends on the band organization: a frame with another one still answers size and
    // properties but has no rows to give.
    if (m_dataModel == kRgb && m_organization == kDoqBip)
        return new DoqRowIteratorRgbPixelInterleaved(m_file, m_lines, m_samples, m_dataOffset);
    return nullptr;
}

bool DoqReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* DoqReadFileFrame::createPropertySetIterator()
{
    DoqPropertySetIterator* set = PixaFormats::buildDoqPropertySet(m_file);
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* DoqReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    return PixaFormats::takePropertyNamed(createPropertySetIterator(), name);
}

Pixa::FormatCodecPropertyInterface* DoqReadFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::takePropertyOfId(createPropertySetIterator(), propertyId);
}
