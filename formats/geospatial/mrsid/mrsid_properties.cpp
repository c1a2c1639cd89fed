#include "formats/geospatial/mrsid/mrsid_properties.h"

#include "formats/framework/numbered_property_p.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/sid_image.h"

#include <exception>

namespace {

// Value `index` of the element's first row as a double; false when the key is absent or
// holds no such value.
bool metadataDouble(const Nimbrel::ImageMetadata& metadata, const char* key, size_t index, double& out)
{
    if (!metadata.contains(key))
        return false;
    const Nimbrel::MetadataElement& element = metadata.getElement(key);
    if (element.getNumRows() < 1 || element.getEntry(0).size() <= index)
        return false;
    try {
        out = element.getEntry(0)[index].asDouble();
        return true;
    } catch (const Nimbrel::Exception&) {
        return false;
    }
}

}  // namespace

MrSidCorrelation::MrSidCorrelation(const Nimbrel::SidImage& image)
{
    PixaFormats::describeCodecProperty(m_name, m_description, 9104, 9105);
    m_usage = 1;
    const Nimbrel::ImageMetadata& metadata = image.getMetadata();
    // An image georeferenced as a whole (by its metadata keys, a generation 3 image's geo
    // record or a world file beside it) is placed by what the kit read; otherwise by what
    // its metadata holds of a georeference.
    const bool georeferenced = image.hasGeoreference();
    if (metadata.count() == 0 && !georeferenced) {
        m_valid = false;
        return;
    }
    const double height = image.getHeight();
    double x = 0, y = 0, xResolution = 1.0, yResolution = 1.0;
    if (georeferenced) {
        image.getXOrigin(x);
        image.getYOrigin(y);
        image.getXResolution(xResolution);
        image.getYResolution(yResolution);
    } else {
        if (metadata.contains("IMAGE::XY_ORIGIN")) {
            metadataDouble(metadata, "IMAGE::XY_ORIGIN", 0, x);
            metadataDouble(metadata, "IMAGE::XY_ORIGIN", 1, y);
        }
        if (double rx = 0, ry = 0; metadataDouble(metadata, "IMAGE::X_RESOLUTION", 0, rx) &&
                                   metadataDouble(metadata, "IMAGE::Y_RESOLUTION", 0, ry)) {
            xResolution = rx;
            yResolution = ry;
        }
    }
    x -= 0.5 * xResolution;
    y -= (height - 0.5) * yResolution;
    m_insertionPoint = Pixa::Point3d{x, y, 0};
    m_resolution = Pixa::Vector2d{xResolution, yResolution};
    if (double rotation = 0; metadataDouble(metadata, "IMAGE::X_ROTATION", 0, rotation))
        m_rotation = rotation;
    m_valid = true;
}

MrSidCorrelation::MrSidCorrelation(const MrSidCorrelation& other) = default;

MrSidCorrelation::~MrSidCorrelation() = default;

Pixa::FormatCodecPropertyInterface* MrSidCorrelation::clone() const
{
    return new MrSidCorrelation(*this);
}

MrSidPropertySetIterator::MrSidPropertySetIterator() = default;

MrSidPropertySetIterator::~MrSidPropertySetIterator() = default;
