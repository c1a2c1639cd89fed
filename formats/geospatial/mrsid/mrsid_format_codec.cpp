#include "formats/geospatial/mrsid/mrsid_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {9103};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,MrSidFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 9100,
    .notesId = 9101,
    .extraTextId = 9102,
};

}  // namespace

MrSidFormatCodec::MrSidFormatCodec() : CommonFormatCodec(kIdentity) {}

MrSidFormatCodec::~MrSidFormatCodec() = default;
