// What the file says about itself: size, organisation and depth, the codec and its texts,
// the short file-type code, the format properties, and the resolution its density gives.
// Recording writes the resolution through the definition, so the drawing keeps it; taking
// over (while the override is put in front of an existing definition) writes only the
// override's own members.
#include <cstring>
#include <strings.h>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/override_p.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/string_buffer.h"

namespace {

struct FileTypeCode {
    const char* names[5];
    const char* code;
};

// Short format names of the codecs and the file-type codes they give, first match wins.
const FileTypeCode kFileTypeCodes[] = {
    {{"GIF"}, "GIF"},
    {{"JPG"}, "JPG"},
    {{"ECW"}, "ECW"},
    {{"SID"}, "SID"},
    {{"KG4"}, "KG4"},
    {{"PCX"}, "PCX"},
    {{"PNG"}, "PNG"},
    {{"RLC"}, "RLC"},
    {{"BIL"}, "BIL"},
    {{"TGA"}, "TGA"},
    {{"TIF", "TIFF"}, "TIFF"},
    {{"PIC", "PCT", "PICT"}, "PICT"},
    {{"BMP", "DIB", "RLE"}, "BMP"},
    {{"CAL", "CALS", "GP4", "MIL", "RST"}, "CALS1"},
    {{"DOQ", "NWS", "NES", "SES", "SWS"}, "DOQ"},
    {{"DEM"}, "DEM"},
    {{"JP2", "J2K"}, "JPEG2000"},
    {{"FLC", "FLI"}, "FLIC"},
};

}  // namespace

const char* enabler::fileTypeCodeOf(const char* name, bool withAnimations)
{
    for (const FileTypeCode& entry : kFileTypeCodes) {
        if (!withAnimations && std::strcmp(entry.code, "FLIC") == 0)
            continue;
        for (const char* candidate : entry.names)
            if (candidate && strcasecmp(candidate, name) == 0)
                return entry.code;
    }
    return nullptr;
}

namespace {

// The density units of the imaging library: per 10 mm and per 25.4 mm.
constexpr int kDensityPerCentimetre = 1;
constexpr int kDensityPerInch = 2;

// What the file's density says: the units code, and millimetres per pixel when the
// density is usable; noUnits when the size of a pixel is not known.
struct Density {
    DrDbRasterImageDef::Units units = DrDbRasterImageDef::kNone;
    bool noUnits = true;
    double x = 0, y = 0;
};

Density densityOf(Pixa::FileReadDescriptor& descriptor)
{
    Density density;
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    Pixa::catchPixa([&] { property.reset(descriptor.getProperty(3)); });
    const auto* value = dynamic_cast<const Pixa::FormatCodecDensity*>(property.get());
    if (!value)
        return density;
    int units = 0;
    value->getUnits(units);
    if (units == 0)
        return density;
    density.units = units == kDensityPerCentimetre ? DrDbRasterImageDef::kCentimeter
                    : units == kDensityPerInch     ? DrDbRasterImageDef::kInch
                                                   : DrDbRasterImageDef::kNone;
    density.noUnits = density.units == DrDbRasterImageDef::kNone;
    double x = 0, y = 0;
    value->getValues(x, y);
    if (x > 1e-7 && y > 1e-7) {
        density.x = 1.0 / x;
        density.y = 1.0 / y;
    } else {
        density.units = DrDbRasterImageDef::kNone;
        density.noUnits = true;
    }
    return density;
}

std::string textOf(const Pixa::StringBuffer& text) { return text.c_str(); }

// The factor from the density's unit to millimetres.
double millimetresPer(DrDbRasterImageDef::Units units)
{
    return units == DrDbRasterImageDef::kCentimeter ? 10.0 : units == DrDbRasterImageDef::kInch ? 25.4 : 0.0;
}

}  // namespace

void VexiPixaDefImpImpRasterImageDef::recordCodecAttributes(bool recording)
{
    Pixa::ImageFormatCodec* codec = nullptr;
    Pixa::catchPixa([&] { codec = readDescriptor_->formatCodec(); });
    if (codec) {
        Pixa::StringBuffer description, name;
        codec->getFormatDescription(description);
        codec->getFormatText(0, name);
        fileTypeText_ = textOf(description);
        // Only a recording tells which codec reads the file now.
        if (recording)
            loadedCodec_ = codec;
        if (const char* code = enabler::fileTypeCodeOf(name.c_str(), recording))
            std::snprintf(fileTypeCode_, sizeof fileTypeCode_, "%s", code);
    }
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> list;
    Pixa::catchPixa([&] { list.reset(readDescriptor_->newPropertySetIterator()); });
    properties_.reset(list ? new VexiPixaDefImpPropertySetIterator(*list) : nullptr);
}

void VexiPixaDefImpImpRasterImageDef::recordImageFileAttributes()
{
    DrDbRasterImageDef* definition = self();
    imageSize_ = size();
    recordedOrganization_ = organization();
    recordedColorDepth_ = std::int16_t(colorDepth());
    if (!readDescriptor_) {
        fileTypeText_.clear();
        if (definition->resolutionUnits() == DrDbRasterImageDef::kNone && imageSize_.x != 0) {
            const DrGeVector2d pixels = definition->size();
            definition->setResolutionMMPerPixel(DrGeVector2d(1.0 / pixels.x, 1.0 / pixels.y));
        }
        return;
    }
    recordCodecAttributes(true);

    const Density density = densityOf(*readDescriptor_);
    definition->setResolutionUnits(density.units);
    if (!density.noUnits)
        definition->setResolutionMMPerPixel(DrGeVector2d(density.x, density.y));
    if (density.noUnits) {
        const DrGeVector2d pixels = definition->size();
        definition->setResolutionMMPerPixel(DrGeVector2d(1.0 / pixels.x, 1.0 / pixels.y));
        return;
    }
    const double factor = millimetresPer(definition->resolutionUnits());
    if (factor != 0.0) {
        const DrGeVector2d perUnit = resolutionMMPerPixel();
        definition->setResolutionMMPerPixel(DrGeVector2d(perUnit.x * factor, perUnit.y * factor));
    }
}

void VexiPixaDefImpImpRasterImageDef::takeoverImageFileAttributes()
{
    imageSize_ = size();
    recordedOrganization_ = organization();
    recordedColorDepth_ = std::int16_t(colorDepth());
    if (!readDescriptor_) {
        fileTypeText_.clear();
        if (resolutionUnits_ == DrDbRasterImageDef::kNone && imageSize_.x != 0) {
            const DrGeVector2d pixels = size();
            resolutionMMPerPixel_ = DrGeVector2d(1.0 / pixels.x, 1.0 / pixels.y);
        }
        return;
    }
    recordCodecAttributes(false);

    const Density density = densityOf(*readDescriptor_);
    resolutionUnits_ = density.units;
    if (density.noUnits) {
        const DrGeVector2d pixels = size();
        resolutionMMPerPixel_ = DrGeVector2d(1.0 / pixels.x, 1.0 / pixels.y);
        return;
    }
    resolutionMMPerPixel_ = DrGeVector2d(density.x, density.y);
    const double factor = millimetresPer(self()->resolutionUnits());
    if (factor != 0.0)
        resolutionMMPerPixel_ = DrGeVector2d(resolutionMMPerPixel_.x * factor, resolutionMMPerPixel_.y * factor);
}

Pixa::FormatCodecPropertySetIterator* VexiPixaDefImpImpRasterImageDef::readProperties() const
{
    return properties_ ? new VexiPixaDefImpPropertySetIterator(*properties_) : nullptr;
}
