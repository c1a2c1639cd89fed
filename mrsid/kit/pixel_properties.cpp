/*
 * Maps colour-space codes to sample counts and names, and keeps the description of a stored pixel
 * consistent as it is built, copied or changed. The band map has one entry per colour-space
 * sample, so the colour space must be assigned before the map is rebuilt, and constructors,
 * assignment and colour-space changes all finish by rebuilding it. Each object owns its map.
 */
#include "mrsid/kit/pixel_properties.h"

#include <algorithm>

namespace Nimbrel {

ColorSpace::ColorSpace(int32_t code) : m_code(code)
{
    switch (code) {
    case kRGB:
    case kYIQ:
        m_numSamples = 3;
        break;
    case kCMYK:
    case kRGBK:
    case kYIQK:
        m_numSamples = 4;
        break;
    case kGrayscale:
        m_numSamples = 1;
        break;
    // Elevation, multispectral and user-defined codes end up here; their count has to be given
    // through the two-argument constructor.
    default:
        m_numSamples = 0;
    }
}

const char* ColorSpace::getName() const
{
    switch (m_code) {
    case kRGB:
        return "RGB";
    case kCMYK:
        return "CMYK";
    case kGrayscale:
        return "Grayscale";
    case kRGBK:
        return "RGBK";
    case kYIQ:
        return "YIQ";
    case kYIQK:
        return "YIQK";
    case kElevation:
        return "Elevation";
    case kMultispectral:
        return "Multispectral";
    default:
        // Both ends belong to the range: 50001 and 99998 are user defined, 50000 is unknown.
        return m_code >= kFirstUserDefined && m_code <= kLastUserDefined ? "User Defined"
                                                                          : "Unknown";
    }
}

PixelProperties::PixelProperties()
{
    setBandMap(nullptr);
}

// The bits come from the parameter because m_dataType is declared last and so is not yet
// initialised at that point. kUint16 gives 16, an unknown type 0.
PixelProperties::PixelProperties(int32_t layout, const ColorSpace& colorSpace, int32_t dataType)
    : m_layout(layout),
      m_colorSpace(colorSpace),
      m_bitsPerSample(8 * bytesPerSample(dataType)),
      m_numSamples(colorSpace.getNumSamples()),
      m_dataType(dataType)
{
    setBandMap(nullptr);
}

PixelProperties::PixelProperties(const PixelProperties& other)
{
    *this = other;
}

PixelProperties& PixelProperties::operator=(const PixelProperties& other)
{
    if (this == &other)
        return *this;
    m_layout = other.m_layout;
    m_colorSpace = other.m_colorSpace;
    m_bitsPerSample = other.m_bitsPerSample;
    m_numSamples = other.m_numSamples;
    m_rowAlignment = other.m_rowAlignment;
    m_dataType = other.m_dataType;
    // Copies the entries rather than sharing them, and reads the colour space assigned above for
    // their number.
    setBandMap(other.m_bandMap.get());
    return *this;
}

PixelProperties::~PixelProperties() = default;

int32_t PixelProperties::bytesPerSample(int32_t dataType)
{
    switch (dataType) {
    case kUint8:
        return 1;
    case kUint16:
        return 2;
    case kFourByteSample:
    case kFloat32:
        return 4;
    case kFloat64:
        return 8;
    default:
        return 0;
    }
}

void PixelProperties::setColorSpace(const ColorSpace& colorSpace)
{
    m_colorSpace = colorSpace;
    // Four stored samples stay four when the space becomes RGB, leaving one beyond the colour, but
    // drop to one for Grayscale.
    if (m_numSamples < colorSpace.getNumSamples() || colorSpace.getCode() == kGrayscale)
        m_numSamples = colorSpace.getNumSamples();
    setBandMap(nullptr);
}

void PixelProperties::setBandMap(const int32_t* bandMap)
{
    const int32_t count = std::max(m_colorSpace.getNumSamples(), 0);
    // Filled completely before it replaces the old map, so the argument may be this object's
    // current map. A non-null argument must supply all the entries counted above.
    auto map = std::make_unique<int32_t[]>(std::size_t(count));
    for (int32_t i = 0; i < count; ++i)
        map[i] = bandMap ? bandMap[i] : i;
    m_bandMap = std::move(map);
}

bool PixelProperties::operator==(const PixelProperties& other) const
{
    // Equal colour spaces also mean maps of equal length, which the comparison below depends on.
    if (m_layout != other.m_layout || !(m_colorSpace == other.m_colorSpace) ||
        m_bitsPerSample != other.m_bitsPerSample || m_numSamples != other.m_numSamples ||
        m_rowAlignment != other.m_rowAlignment)
        return false;
    // The map has an entry per colour-space sample; stored samples beyond those have none.
    const int32_t compared = std::min(m_numSamples, m_colorSpace.getNumSamples());
    return std::equal(m_bandMap.get(), m_bandMap.get() + std::max(compared, 0),
                      other.m_bandMap.get());
}

}  // namespace Nimbrel
