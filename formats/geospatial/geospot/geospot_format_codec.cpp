#include "formats/geospatial/geospot/geospot_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {4103};
constexpr int32_t kPropertyNames[] = {
    4104, 4106, 4108,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,GeospotFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = true,
    .companionFiles = true,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 4100,
    .notesId = 4101,
    .extraTextId = 4102,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

GeospotFormatCodec::GeospotFormatCodec() : CommonFormatCodec(kIdentity) {}

GeospotFormatCodec::~GeospotFormatCodec() = default;
