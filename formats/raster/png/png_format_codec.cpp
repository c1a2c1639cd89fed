#include "formats/raster/png/png_format_codec.h"

#include <png.h>

#include <cstring>

namespace {

constexpr int32_t kFormatTexts[] = {11102};
constexpr int32_t kPropertyNames[] = {
    11105, 11111, 11123, 11137, 11167, 11169, 11139, 11141,
    11143, 11145, 11147, 11149, 11151, 11153, 11155, 11157,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,1,0510,PngFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 6}),
    .propertyIds = PixaFormats::codeSet({3, 6, 7, 8}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 11100,
    .notesId = 11101,
    .extraTextId = 0,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

PngFormatCodec::PngFormatCodec() : CommonFormatCodec(kIdentity) {}

PngFormatCodec::~PngFormatCodec() = default;

Pixa::ReadImageFileInterface* PngFormatCodec::openForRead(Pixa::DataStreamInterface*)
{
    return nullptr;
}

Pixa::WriteImageFileInterface* PngFormatCodec::openForWrite(Pixa::DataStreamInterface*)
{
    return nullptr;
}

void PngFormatCodec::getExtraText(Pixa::StringBuffer& text)
{
    // libpng's own notice, as the library it links states it.
    const char* notice = png_get_copyright(nullptr);
    text.set(static_cast<int>(std::strlen(notice) + 1), notice,
             Pixa::StringBuffer::kAscii);
}
