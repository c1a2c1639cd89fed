#include "formats/raster/flic/flic_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {3103, 3104};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,FlicFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = 0,
    .formatTextIds = kFormatTexts,
    .descriptionId = 3100,
    .notesId = 3101,
    .extraTextId = 3102,
};

}  // namespace

FlicFormatCodec::FlicFormatCodec() : CommonFormatCodec(kIdentity) {}

FlicFormatCodec::~FlicFormatCodec() = default;
