#include "enabler/components/image_georeference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/framework/world_correlation.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/values/exceptions.h"

namespace {

constexpr int kModelPixelScaleTag = 33550;
constexpr int kModelTiepointTag = 33922;
constexpr int kModelTransformationTag = 34264;
constexpr int kGeoKeyDirectoryTag = 34735;
constexpr int kGeoDoubleParamsTag = 34736;
constexpr int kGeoAsciiParamsTag = 34737;
constexpr std::uint16_t kRasterTypeKey = 1025;
constexpr std::uint16_t kRasterPixelIsPoint = 2;
constexpr int kTiffShort = 3;
constexpr int kTiffDouble = 12;
constexpr int kTiffAscii = 2;

// The values of the private tag of the descriptor's file, when it holds them as type.
template <class Value>
bool tagValues(Pixa::FileReadDescriptor& descriptor, int tag, int type, std::vector<Value>& values)
{
    Pixa::StringBuffer name;
    privateTagPropertyName(tag, name);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    if (Pixa::catchPixa([&] { property.reset(descriptor.getProperty(name)); }))
        return false;
    const auto* found = dynamic_cast<const TiffPrivateTag*>(property.get());
    if (!found || found->fieldType() != type || found->byteSize() != found->valueCount() * sizeof(Value))
        return false;
    values.resize(found->valueCount());
    return values.empty() || found->copyValue(values.data());
}

bool allFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The GeoTIFF tags of the descriptor's file, read as they stand; null when they place
// nothing (no tie points and no transformation, or numbers that are none).
std::shared_ptr<const ImageGeoreference::GeoTiffTags> geoTiffTagsOf(Pixa::FileReadDescriptor& descriptor)
{
    auto tags = std::make_shared<ImageGeoreference::GeoTiffTags>();
    tagValues(descriptor, kModelTiepointTag, kTiffDouble, tags->tiePoints);
    tagValues(descriptor, kModelTransformationTag, kTiffDouble, tags->transformation);
    if ((tags->tiePoints.empty() || tags->tiePoints.size() % 6 != 0) && tags->transformation.size() != 16)
        return nullptr;
    tagValues(descriptor, kModelPixelScaleTag, kTiffDouble, tags->pixelScale);
    tagValues(descriptor, kGeoKeyDirectoryTag, kTiffShort, tags->keyDirectory);
    tagValues(descriptor, kGeoDoubleParamsTag, kTiffDouble, tags->doubleParams);
    std::vector<char> text;
    if (tagValues(descriptor, kGeoAsciiParamsTag, kTiffAscii, text))
        tags->asciiParams.assign(text.data(), strnlen(text.data(), text.size()));
    if (!allFinite(tags->tiePoints) || !allFinite(tags->transformation) || !allFinite(tags->pixelScale))
        return nullptr;
    return tags;
}

// Whether the keys say that raster coordinates count from pixel centres rather than
// from the outer corner of the first pixel (GTRasterTypeGeoKey).
bool pixelIsPoint(const std::vector<std::uint16_t>& keys)
{
    if (keys.size() < 4)
        return false;
    for (size_t entry = 4; entry + 4 <= keys.size() && (entry - 4) / 4 < keys[3]; entry += 4)
        if (keys[entry] == kRasterTypeKey && keys[entry + 1] == 0)
            return keys[entry + 3] == kRasterPixelIsPoint;
    return false;
}

bool isIdentity(const DrGeMatrix2d& m)
{
    return m.entry[0][0] == 1 && m.entry[0][1] == 0 && m.entry[0][2] == 0 && m.entry[1][0] == 0 &&
           m.entry[1][1] == 1 && m.entry[1][2] == 0;
}

// The 4 x 4 transformation (by rows) followed by the plane's map r of raster x and y.
std::vector<double> transformationAfter(const std::vector<double>& t, const DrGeMatrix2d& r)
{
    const double r4[4][4] = {{r.entry[0][0], r.entry[0][1], 0, r.entry[0][2]},
                             {r.entry[1][0], r.entry[1][1], 0, r.entry[1][2]},
                             {0, 0, 1, 0},
                             {0, 0, 0, 1}};
    std::vector<double> product(16, 0.0);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                product[size_t(row * 4 + column)] += t[size_t(row * 4 + k)] * r4[k][column];
    return product;
}

// The transformation a tie point and a pixel scale make: model x grows with raster x,
// model y shrinks as raster y grows.
std::vector<double> transformationOf(const std::vector<double>& tie, const std::vector<double>& scale)
{
    const double sx = scale[0], sy = scale[1], sz = scale.size() > 2 ? scale[2] : 0.0;
    return {sx, 0, 0, tie[3] - tie[0] * sx, 0, -sy, 0, tie[4] + tie[1] * sy, 0, 0, sz, tie[5] - tie[2] * sz, 0, 0, 0, 1};
}

// The tags moved to a new pixel grid whose raster coordinates r send to the old ones':
// tie points are moved in the raster (their model points stay as they were) while the
// grid is only shifted; a tie point with a pixel scale on a turned grid becomes the
// transformation it stands for, followed by r. False when r has no inverse.
bool moveTags(ImageGeoreference::GeoTiffTags& tags, const DrGeMatrix2d& r)
{
    const bool shifted = r.entry[0][0] == 1 && r.entry[0][1] == 0 && r.entry[1][0] == 0 && r.entry[1][1] == 1;
    if (!tags.transformation.empty())
        tags.transformation = transformationAfter(tags.transformation, r);
    if (tags.tiePoints.empty())
        return true;
    if (!shifted && tags.transformation.empty() && tags.pixelScale.size() >= 2) {
        tags.transformation = transformationAfter(transformationOf(tags.tiePoints, tags.pixelScale), r);
        tags.tiePoints.clear();
        tags.pixelScale.clear();
        return true;
    }
    DrGeMatrix2d back;
    if (!r.inverse(back))
        return false;
    for (size_t i = 0; i + 6 <= tags.tiePoints.size(); i += 6) {
        DrGePoint2d raster(tags.tiePoints[i], tags.tiePoints[i + 1]);
        raster.transformBy(back);
        tags.tiePoints[i] = raster.x;
        tags.tiePoints[i + 1] = raster.y;
    }
    return true;
}

}  // namespace

ImageGeoreference ImageGeoreference::ofFile(Pixa::FileReadDescriptor& descriptor)
{
    ImageGeoreference georeference;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties;
    if (Pixa::catchPixa([&] { properties.reset(descriptor.newPropertySetIterator()); }) || !properties)
        return georeference;
    for (properties->start(); !properties->endOfList(); properties->step()) {
        const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(properties->current());
        if (!correlation || !correlation->isValid())
            continue;
        WorldNumbers numbers{};
        if (const auto* world = dynamic_cast<const FormatCodecWorldCorrelation*>(correlation)) {
            if (world->getWorldNumbers(numbers) &&
                std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
                georeference.m_world = std::make_shared<const WorldNumbers>(numbers);
        } else if (correlation->hasCoordinateText() && !georeference.m_geoTiff) {
            // Only the GeoTIFF correlation names a coordinate system: its keys are the
            // file's own tags.
            georeference.m_geoTiff = geoTiffTagsOf(descriptor);
        }
    }
    return georeference;
}

void ImageGeoreference::follow(const DrGeMatrix2d& newToOld) { m_toFile.postMultBy(newToOld); }

void ImageGeoreference::lose() { m_follows = false; }

void ImageGeoreference::setToFilePixels(const DrGeMatrix2d& toFile, bool follows)
{
    m_toFile = toFile;
    m_follows = follows;
}

bool ImageGeoreference::geoTiffTags(GeoTiffTags& tags) const
{
    if (!m_geoTiff || !m_follows)
        return false;
    tags = *m_geoTiff;
    if (isIdentity(m_toFile))
        return true;
    // Raster coordinates of pixel-is-area keys count from the outer corner of the first
    // pixel, half a pixel before its centre.
    const double half = pixelIsPoint(tags.keyDirectory) ? 0.0 : 0.5;
    DrGeMatrix2d raster = DrGeMatrix2d::translation(DrGeVector2d(half, half));
    raster.postMultBy(m_toFile).postMultBy(DrGeMatrix2d::translation(DrGeVector2d(-half, -half)));
    return moveTags(tags, raster);
}

std::vector<TiffPrivateTag> ImageGeoreference::geoTiffProperties() const
{
    std::vector<TiffPrivateTag> properties;
    GeoTiffTags tags;
    if (!geoTiffTags(tags))
        return properties;
    const auto add = [&](int tag, int type, const auto& values) {
        if (!values.empty())
            properties.emplace_back(std::uint16_t(tag), type, std::uint32_t(values.size()), values.data());
    };
    add(kModelPixelScaleTag, kTiffDouble, tags.pixelScale);
    add(kModelTiepointTag, kTiffDouble, tags.tiePoints);
    add(kModelTransformationTag, kTiffDouble, tags.transformation);
    add(kGeoKeyDirectoryTag, kTiffShort, tags.keyDirectory);
    add(kGeoDoubleParamsTag, kTiffDouble, tags.doubleParams);
    if (!tags.asciiParams.empty())
        properties.emplace_back(std::uint16_t(kGeoAsciiParamsTag), kTiffAscii,
                                std::uint32_t(tags.asciiParams.size() + 1), tags.asciiParams.c_str());
    return properties;
}

bool ImageGeoreference::worldNumbers(WorldNumbers& numbers) const
{
    if (!m_world || !m_follows)
        return false;
    const auto [a, d, b, e, c, f] = *m_world;
    const DrGeMatrix2d& m = m_toFile;
    numbers = {a * m.entry[0][0] + b * m.entry[1][0], d * m.entry[0][0] + e * m.entry[1][0],
               a * m.entry[0][1] + b * m.entry[1][1], d * m.entry[0][1] + e * m.entry[1][1],
               a * m.entry[0][2] + b * m.entry[1][2] + c, d * m.entry[0][2] + e * m.entry[1][2] + f};
    return true;
}
