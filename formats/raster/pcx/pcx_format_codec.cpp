#include "formats/raster/pcx/pcx_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {8100};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,PcxFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 8101,
    .notesId = 8102,
    .extraTextId = 0,
};

}  // namespace

PcxFormatCodec::PcxFormatCodec() : CommonFormatCodec(kIdentity) {}

PcxFormatCodec::~PcxFormatCodec() = default;
