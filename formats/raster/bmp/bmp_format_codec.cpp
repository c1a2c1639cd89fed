#include "formats/raster/bmp/bmp_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {101, 102, 103};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,BmpFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({3, 7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 104,
    .notesId = 105,
    .extraTextId = 0,
};

}  // namespace

BmpFormatCodec::BmpFormatCodec() : CommonFormatCodec(kIdentity) {}

BmpFormatCodec::~BmpFormatCodec() = default;
