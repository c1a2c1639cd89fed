/*
 * Keeps the placement of an image as plain values: insertion point, scale, rotation, and
 * resolution with its units. The derived external correlation adds files and file names for
 * reading and writing, and takes the image's orientation, size and depth. Setters store what they
 * are given without checking it or recalculating other values, so they can be called in any order.
 */
#include "imaging/core/codec/format_codec_correlation.h"

#include "imaging/core/codec/format_codec_property_p.h"

namespace Pixa {

FormatCodecCorrelation::FormatCodecCorrelation()
    : FormatCodecPropertyInterface(kCorrelationId, kStructuredData, 1)
{
    // Not among the base constructor's arguments, so it is set in the body.
    m_usage = 1;
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecCorrelation)

void FormatCodecCorrelation::getInsertionPoint(Point3d& point) const
{
    point = m_insertionPoint;
}

void FormatCodecCorrelation::setInsertionPoint(const Point3d& point)
{
    m_insertionPoint = point;
}

void FormatCodecCorrelation::getScale(Vector2d& scale) const
{
    scale.x = m_scale.x;
    scale.y = m_scale.y;
}

void FormatCodecCorrelation::setScale(const Vector2d& scale)
{
    m_scale.x = scale.x;
    m_scale.y = scale.y;
}

void FormatCodecCorrelation::getRotation(double& radians) const
{
    radians = m_rotation;
}

void FormatCodecCorrelation::setRotation(const double& radians)
{
    // Not reduced to one turn: 7.0 radians is read back as 7.0.
    m_rotation = radians;
}

void FormatCodecCorrelation::getResolution(Vector2d& resolution) const
{
    resolution.x = m_resolution.x;
    resolution.y = m_resolution.y;
}

void FormatCodecCorrelation::setResolution(const Vector2d& resolution)
{
    m_resolution.x = resolution.x;
    m_resolution.y = resolution.y;
}

void FormatCodecCorrelation::getResolutionUnits(Units& units) const
{
    units = m_resolutionUnits;
}

void FormatCodecCorrelation::setResolutionUnits(Units units)
{
    // The resolution numbers are not converted to the new units; a caller that changes one has to
    // set the other to match.
    m_resolutionUnits = units;
}

bool FormatCodecCorrelation::hasCoordinateText() const
{
    // Goes together with getCoordinateText, which hands back an empty buffer: this class has no
    // such text to offer.
    return false;
}

void FormatCodecCorrelation::getCoordinateText(StringBuffer& text) const
{
    text = StringBuffer();
}

bool FormatCodecCorrelation::isValid() const
{
    // Reports a stored flag that none of the setters above touches, so filling in values does not
    // change the answer.
    return m_valid;
}

FormatCodecExternalCorrelation::FormatCodecExternalCorrelation() = default;

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecExternalCorrelation)

void FormatCodecExternalCorrelation::getFileSpecifier(FileSpecifier& file) const
{
    file = m_readFile;
}

void FormatCodecExternalCorrelation::getFileName(StringBuffer& name) const
{
    name = m_readFileName;
}

void FormatCodecExternalCorrelation::setWriteFileName(const StringBuffer& name)
{
    // Kept apart from the name for reading: getFileName does not return what is set here.
    m_writeFileName = name;
}

void FormatCodecExternalCorrelation::setWriteFile(const FileSpecifier& file)
{
    m_writeFile = file;
}

void FormatCodecExternalCorrelation::readFile() {}

void FormatCodecExternalCorrelation::writeFile() {}

void FormatCodecExternalCorrelation::setOrientation(int orientation)
{
    m_orientation = orientation;
}

// Height comes first, unlike the tile size of FormatCodecDataOrganization, which takes width
// first. Both are ints, so the compiler does not notice a swap.
void FormatCodecExternalCorrelation::setImageSize(int height, int width)
{
    m_imageHeight = height;
    m_imageWidth = width;
}

void FormatCodecExternalCorrelation::setImageBitsPerPixel(int bits)
{
    m_imageBitsPerPixel = bits;
}

}  // namespace Pixa
