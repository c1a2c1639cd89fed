/*
 * Reads an image's metadata tags into its pixel properties, dynamic range, georeference, input
 * lookup table and default sample values. initializeFromMetadata drives the work: it settles data
 * type, bit depth and colour space before the table and default-data readers, which size their
 * entries by them. Absent optional tags are no error, but a data type code outside the known ones
 * throws. The other public methods answer from what was stored or print it.
 */
#include "mrsid/kit/sid_image.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/level_geometry.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/metadata_element.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <vector>

namespace Nimbrel {

namespace {

constexpr uint32_t kUnknownColorSpace = makeStatus(1, 13);  // [4][2014]

[[noreturn]] void throwUnknownColorSpace()
{
    throw Exception(kUnknownColorSpace);
}

const MetadataValue& valueAt(const MetadataElement& element, int64_t index)
{
    // Counts values row after row: with a width of 3, index 7 is row 2, column 1. The caller must
    // keep the index below valueCount.
    const int32_t width = std::max(element.getDimensions().getWidth(), 1);
    return element.getEntry(int32_t(index / width))[size_t(index % width)];
}

int64_t valueCount(const MetadataElement& element)
{
    int64_t count = 0;
    for (int32_t r = 0; r < element.getNumRows(); ++r)
        count += int64_t(element.getEntry(r).size());
    return count;
}

// One sample of the data type taken from a value, stored at its size.
void storeSample(uint8_t* out, int32_t dataType, const MetadataValue& value)
{
    // An unknown type writes nothing. The wider types go through memcpy because out is only a byte
    // address.
    switch (dataType) {
    case kUint8: *out = value.asUint8(); break;
    case kUint16: {
        const uint16_t v = value.asUint16();
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case kFloat32: {
        const float v = float(value.asDouble());
        std::memcpy(out, &v, sizeof v);
        break;
    }
    default: break;
    }
}

}  // namespace

SidImage::SidImage() = default;

SidImage::~SidImage() = default;

Dimensions SidImage::getDimensionsAtLevel(int32_t level) const
{
    Mg3Size size{getWidth(), getHeight()};
    Mg3Size out{};
    sizeAtLevel(size, level, out);
    return Dimensions(out.width, out.height);
}

Pixel SidImage::getDefaultPixel() const
{
    Pixel pixel(m_properties);
    // Window and level count only as a pair; initializeFromMetadata sets or clears both.
    if (m_dynamicRangeWindow && m_dynamicRangeLevel) {
        pixel.setWindow(float(*m_dynamicRangeWindow));
        pixel.setLevel(float(*m_dynamicRangeLevel));
    }
    if (m_defaultData)
        pixel.setSamples(m_defaultData.get());
    return pixel;
}

void SidImage::readDitherSetting()
{
    // The tag's presence alone turns dithering off; its value is not read.
    m_dither = !getMetadata().contains("IMAGE::NO_DITHER");
}

void SidImage::initializeFromMetadata()
{
    const ImageMetadata& metadata = getMetadata();
    m_dither = !metadata.contains("IMAGE::NO_DITHER");
    readGeoreference(metadata);

    // Without the tag the samples are 8-bit. The tag's codes are mapped one by one: 1 is float and
    // 2 is 16-bit.
    int32_t dataType = kUint8;
    if (metadata.contains("IMAGE::DATA_TYPE")) {
        switch (int32_t(metadata.getElement("IMAGE::DATA_TYPE").firstValue().asDouble())) {
        case 0: dataType = kUint8; break;
        case 1: dataType = kFloat32; break;
        case 2: dataType = kUint16; break;
        default: throwUnknownColorSpace();
        }
    }
    m_properties.setDataType(dataType);

    // An explicit bit count takes precedence over the one derived from the window below.
    bool bitsSet = false;
    if (dataType != kFloat32 && metadata.contains("IMAGE::BITS_PER_SAMPLE")) {
        m_properties.setBitsPerSample(metadata.getElement("IMAGE::BITS_PER_SAMPLE").firstValue().asUint16());
        bitsSet = true;
    }

    if (metadata.contains("IMAGE::DYNAMIC_RANGE_WINDOW") && metadata.contains("IMAGE::DYNAMIC_RANGE_LEVEL")) {
        m_dynamicRangeWindow = metadata.getElement("IMAGE::DYNAMIC_RANGE_WINDOW").firstValue().asDouble();
        m_dynamicRangeLevel = metadata.getElement("IMAGE::DYNAMIC_RANGE_LEVEL").firstValue().asDouble();
        if (!bitsSet) {
            // The window's digits in base 2 after one is taken off; the cast keeps a
            // window outside 32 bits from being undefined.
            const double window = *m_dynamicRangeWindow;
            // Casting an out-of-range double to int64_t is undefined, hence the test; NaN fails it
            // and becomes 0.
            const int64_t whole = window >= -9.2e18 && window <= 9.2e18 ? int64_t(window) : 0;
            // A window of 2048 gives 2047, which needs 11 bits; 256 gives 255 and 8 bits.
            m_properties.setBitsPerSample(int32_t(std::bit_width(uint32_t(whole - 1))));
        }
    } else {
        // Clears both so that a repeated call keeps no earlier pair.
        m_dynamicRangeWindow.reset();
        m_dynamicRangeLevel.reset();
    }

    const int32_t numBands = getNumBands();
    int32_t code = kInvalidColorSpace;
    if (metadata.contains("IMAGE::COLOR_SCHEME")) {
        code = int32_t(metadata.getElement("IMAGE::COLOR_SCHEME").firstValue().asDouble());
    } else {
        // Without a colour tag the band count decides, so two bands, for example, throw.
        switch (numBands) {
        case 1: code = kGrayscale; break;
        case 3: code = kRGB; break;
        case 4: code = kCMYK; break;
        default: throwUnknownColorSpace();
        }
    }
    m_properties.setColorSpace(ColorSpace(code, numBands));

    // Both readers ask for the colour space and data type, so they must follow the lines that set
    // them.
    readInputTable(metadata);
    readDefaultData(metadata);
}

void SidImage::readGeoreference(const ImageMetadata& metadata)
{
    if (!metadata.contains("IMAGE::XY_ORIGIN") || !metadata.contains("IMAGE::X_RESOLUTION") ||
        !metadata.contains("IMAGE::Y_RESOLUTION")) {
        // Without a georeference the top y is height - 1: in an image of 100 rows, with y falling
        // by one per row, 99 at the top reaches 0 at the bottom.
        m_yOrigin = double(getHeight()) - 1.0;
        return;
    }
    const MetadataElement& origin = metadata.getElement("IMAGE::XY_ORIGIN");
    if (valueCount(origin) < 2) {
        m_yOrigin = double(getHeight()) - 1.0;
        return;
    }
    m_georeferenced = true;
    // The flat index accepts an origin stored as one row of two values or as two rows of one.
    m_xOrigin = valueAt(origin, 0).asDouble();
    m_yOrigin = valueAt(origin, 1).asDouble();
    m_xResolution = metadata.getElement("IMAGE::X_RESOLUTION").firstValue().asDouble();
    m_yResolution = metadata.getElement("IMAGE::Y_RESOLUTION").firstValue().asDouble();
    if (metadata.contains("IMAGE::X_ROTATION") && metadata.contains("IMAGE::Y_ROTATION")) {
        m_xRotation = metadata.getElement("IMAGE::X_ROTATION").firstValue().asDouble();
        m_yRotation = metadata.getElement("IMAGE::Y_ROTATION").firstValue().asDouble();
    }
}

void SidImage::readInputTable(const ImageMetadata& metadata)
{
    if (!metadata.contains("IMAGE::INPUT_LUT"))
        return;
    const MetadataElement& element = metadata.getElement("IMAGE::INPUT_LUT");
    const int32_t columns = element.getDimensions().getWidth();
    const int32_t entries = element.getDimensions().getHeight();
    const ColorSpace colorSpace = getColorSpace();
    const int32_t dataType = getDataType();
    LookupTable table(colorSpace, entries, dataType, nullptr);
    // An entry holds the colour space's samples only: columns beyond them are left out.
    const int32_t samples = std::min(columns, colorSpace.getNumSamples());
    const int64_t available = valueCount(element);
    const int32_t bytes = PixelProperties::bytesPerSample(dataType);
    std::vector<uint8_t> entry(size_t(std::max(colorSpace.getNumSamples(), 1)) * size_t(std::max(bytes, 1)));
    for (int32_t e = 0; e < entries; ++e) {
        // Clearing for each entry leaves zeros where the element has too few columns or values.
        std::fill(entry.begin(), entry.end(), uint8_t(0));
        for (int32_t k = 0; k < samples; ++k) {
            // The values run through all entries of one sample before the next begins: with 256
            // entries, entry 5 of sample 2, both counted from 0, is value 2 * 256 + 5 = 517.
            const int64_t index = int64_t(k) * entries + e;
            if (index < available)
                storeSample(&entry[size_t(k) * size_t(bytes)], dataType, valueAt(element, index));
        }
        switch (dataType) {
        case kUint8: table.setEntry(e, entry.data()); break;
        case kUint16: table.setEntry(e, reinterpret_cast<const uint16_t*>(entry.data())); break;
        case kFloat32: table.setEntry(e, reinterpret_cast<const float*>(entry.data())); break;
        default: break;
        }
    }
    m_inputTable = table;
}

void SidImage::readDefaultData(const ImageMetadata& metadata)
{
    // Dropped first, so a missing or unsuitable tag leaves no values from an earlier call.
    m_defaultData.reset();
    const int32_t dataType = getDataType();
    // The default value wins when both tags exist; the no-data value is considered for 8-bit
    // images only.
    const char* key = nullptr;
    if (metadata.contains("IMAGE::DEFAULT_DATA_VALUE"))
        key = "IMAGE::DEFAULT_DATA_VALUE";
    else if (dataType == kUint8 && metadata.contains("IMAGE::NO_DATA_VALUE"))
        key = "IMAGE::NO_DATA_VALUE";
    if (!key || (dataType != kUint8 && dataType != kUint16 && dataType != kFloat32))
        return;
    const MetadataElement& element = metadata.getElement(key);
    const int32_t numBands = getNumBands();
    // The first row must hold a value for each band; extra values are ignored, and a shorter row
    // leaves the default data unset.
    if (element.getNumRows() < 1 || int64_t(element.getEntry(0).size()) < numBands ||
        element.getDimensions().getWidth() < numBands)
        return;
    const int32_t bytes = PixelProperties::bytesPerSample(dataType);
    // getDefaultPixel passes these bytes on raw, so they are packed in the image's own sample
    // type, band after band.
    auto data = std::make_unique<uint8_t[]>(size_t(numBands) * size_t(bytes));
    for (int32_t k = 0; k < numBands; ++k)
        storeSample(&data[size_t(k) * size_t(bytes)], dataType, element.getEntry(0)[size_t(k)]);
    m_defaultData = std::move(data);
}

void SidImage::dumpInfo(std::ostream& out) const
{
    SidVersion version{};
    getVersion(version);
    out << "  Image width: " << getWidth() << "\n";
    out << "  Image height: " << getHeight() << "\n";
    out << "  Samples-per-pixel: " << getNumBands() << "\n";
    out << "  Number of levels: " << getNumLevels() << "\n";
    out << "  X UL: " << m_xOrigin << "\n";
    out << "  Y UL: " << m_yOrigin << "\n";
    out << "  X res: " << m_xResolution << "\n";
    out << "  Y res: " << m_yResolution << "\n";
    // Only the low seven bits of each part are printed: 0x81 shows as 1.
    out << "  File version: " << (version[0] & 0x7F) << "." << (version[1] & 0x7F) << "." << (version[2] & 0x7F)
        << "\n";
    out << "Metadata Keys:" << "\n";
    // dump is given no stream, so the text so far is flushed to come out ahead of it.
    out.flush();
    getMetadata().dump();
}

}  // namespace Nimbrel
