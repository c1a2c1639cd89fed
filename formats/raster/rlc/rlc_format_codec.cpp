#include "formats/raster/rlc/rlc_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {12103};
constexpr int32_t kPropertyNames[] = {
    12108, 12106, 12110, 12112, 12114, 12116, 12118, 12120,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,RlcFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = true,
    .features = PixaFormats::codeSet({0, 4}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 12100,
    .notesId = 12101,
    .extraTextId = 12102,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

RlcFormatCodec::RlcFormatCodec() : CommonFormatCodec(kIdentity) {}

RlcFormatCodec::~RlcFormatCodec() = default;
