#include "formats/geospatial/doq/doq_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {16103, 16104, 16105, 16106, 16107};
constexpr int32_t kPropertyNames[] = {
    16115, 16149, 16151, 16173, 16171, 16175, 16121, 16183,
    16145, 16137, 16139, 16141, 16147, 16143, 16135, 16155,
    16157,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,1,0510,DoqFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreateRealFiles,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 2, 3}),
    .propertyIds = PixaFormats::codeSet({2, 3, 4, 5, 6}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 16100,
    .notesId = 16101,
    .extraTextId = 16102,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

DoqFormatCodec::DoqFormatCodec() : CommonFormatCodec(kIdentity) {}

DoqFormatCodec::~DoqFormatCodec() = default;
