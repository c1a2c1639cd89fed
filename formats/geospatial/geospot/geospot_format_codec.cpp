/*
 * Recognises GeoSPOT files through their header companion and creates the read files for them.
 * identifyFile() looks the header up and lets SpotHeader judge it against the raw file's size.
 * Opening does not build on that answer: SpotReadFile repeats the lookup and the parse, and it is
 * created even when the header turns out to be unusable.
 */
#include "formats/geospatial/geospot/geospot_format_codec.h"

#include "formats/framework/module_functions.h"
#include "formats/geospatial/geospot/spot_header.h"
#include "formats/geospatial/geospot/spot_read_file.h"

namespace {

constexpr int32_t kGeoSpotFormatTexts[] = {4103};
constexpr int32_t kGeoSpotPropertyNames[] = {
    4104, 4106, 4108,
};

const PixaFormats::CodecIdentity kGeoSpotIdentity = {
    .versionText = ",2,0,1,0,0510,GeospotFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = true,
    .companionFiles = true,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kGeoSpotFormatTexts,
    .descriptionId = 4100,
    .notesId = 4101,
    .extraTextId = 4102,
    .propertyNameIds = kGeoSpotPropertyNames,
};

}  // namespace

GeospotFormatCodec::GeospotFormatCodec() : CommonFormatCodec(kGeoSpotIdentity) {}

GeospotFormatCodec::~GeospotFormatCodec() = default;

int GeospotFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder)
{
    return PixaFormats::identifyFileWith(file, [&](const PixaFormats::FileHandle& raw) {
        SpotCompanions companions(this, file, finder);
        // SpotHeader asks for ".hdr" again, but both spellings share one kept answer, so the
        // finder is not asked twice.
        if (!companions.find("hdr"))
            return int(kNotThisFormat);
        return int(SpotHeader(companions, raw.size()).status());
    });
}

Pixa::ReadImageFileInterface* GeospotFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                              Pixa::FindFileInterface* finder)
{
    return new SpotReadFile(this, file, finder);
}

Pixa::ReadImageFileInterface* GeospotFormatCodec::openForReadFrom(const Pixa::ReadImageFileInterface& open)
{
    // Copying from the open file keeps companions that only its finder could locate. Another kind
    // of read file is opened by its specifier without a finder, so just the companions beside the
    // raw file count.
    if (const auto* spot = dynamic_cast<const SpotReadFile*>(&open))
        return new SpotReadFile(this, *spot);
    return openForRead(Pixa::FileSpecifier(open.fileSpecifier()), nullptr);
}

bool GeospotFormatCodec::getPropertyName(int type, Pixa::StringBuffer& text)
{
    if (type != 0 && type != 1)
        return false;
    // The same text ids that SpotTableLookup and SpotPlanarMapping load as their names.
    loadResourceString(type == 0 ? 4106 : 4108, text);
    return true;
}
