#include "formats/geospatial/ecw/ecw_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {2102};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,EcwFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 2100,
    .notesId = 2101,
    .extraTextId = 2103,
};

}  // namespace

EcwFormatCodec::EcwFormatCodec() : CommonFormatCodec(kIdentity) {}

EcwFormatCodec::~EcwFormatCodec() = default;
