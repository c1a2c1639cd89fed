#include "formats/raster/pict/pict_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {10103, 10104};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,PictFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 10100,
    .notesId = 10101,
    .extraTextId = 10102,
};

}  // namespace

PictFormatCodec::PictFormatCodec() : CommonFormatCodec(kIdentity) {}

PictFormatCodec::~PictFormatCodec() = default;

void PictFormatCodec::getFormatText(int index, Pixa::StringBuffer& text)
{
    // The first name for index 0 only; every other index gives the second.
    CommonFormatCodec::getFormatText(index == 0 ? 0 : 1, text);
}
