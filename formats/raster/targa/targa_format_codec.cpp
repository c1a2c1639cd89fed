#include "formats/raster/targa/targa_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {13103};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,TargaFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = true,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 13100,
    .notesId = 13101,
    .extraTextId = 13102,
};

}  // namespace

TargaFormatCodec::TargaFormatCodec() : CommonFormatCodec(kIdentity) {}

TargaFormatCodec::~TargaFormatCodec() = default;
