/*
 * Recognises GIF files by their signature and opens them for reading, under a fixed identity table
 * handed to the shared codec base. Identification keeps nothing, so opening a file does not depend
 * on it. openForRead gathers the file's correlations and passes them to a new GifReadFile, whose
 * frames do the parsing.
 */
#include "formats/raster/gif/gif_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/gif/gif_read_file.h"

#include <cstring>

namespace {

constexpr int32_t kGifFormatTexts[] = {5103};

const PixaFormats::CodecIdentity kGifIdentity = {
    .versionText = ",2,0,1,0,0510,GifFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kGifFormatTexts,
    .descriptionId = 5100,
    .notesId = 5101,
    .extraTextId = 5102,
};

}  // namespace

GifFormatCodec::GifFormatCodec() : CommonFormatCodec(kGifIdentity) {}

GifFormatCodec::~GifFormatCodec() = default;

int GifFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        char signature[6];
        // readExactly comes first so that a file shorter than six bytes fails here and the
        // uninitialised signature is never compared.
        const bool gif = handle.readExactly(0, signature, sizeof signature) &&
                         (std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0);
        return gif ? kIdentified : kNotThisFormat;
    });
}

Pixa::ReadImageFileInterface* GifFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new GifReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
