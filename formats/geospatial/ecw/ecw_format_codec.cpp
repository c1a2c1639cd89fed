/*
 * Recognises a file by having the ECW library open a view on it, so the library's own verdict
 * decides. Opening for read only passes the codec, the file and its side-file correlations to a
 * read file, which opens a view of its own for each frame. The codec keeps no view between calls.
 */
#include "formats/geospatial/ecw/ecw_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/geospatial/ecw/ecw_read_file.h"
#include "host/ncsecw/ncsecw.h"

namespace {

constexpr int32_t kEcwFormatTexts[] = {2102};

// Designated initialisers must stay in the order in which the struct declares its fields.
const PixaFormats::CodecIdentity kEcwIdentity = {
    .versionText = ",2,0,1,0,0510,EcwFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kEcwFormatTexts,
    .descriptionId = 2100,
    .notesId = 2101,
    .extraTextId = 2103,
};

}  // namespace

EcwFormatCodec::EcwFormatCodec() : CommonFormatCodec(kEcwIdentity) {}

EcwFormatCodec::~EcwFormatCodec() = default;

int EcwFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    if (!PixaFormats::namesRealFile(file))
        return kNotThisFormat;
    // Starts as null so that the close below never receives an indeterminate pointer if the open
    // fails without setting it.
    NCSFileView* view = nullptr;
    const NCSError opened = NCScbmOpenFileView(PixaFormats::nativePath(file).c_str(), &view, nullptr);
    NCScbmCloseFileViewEx(view, 1);
    return opened == NCS_SUCCESS ? kIdentified : kNotThisFormat;
}

Pixa::ReadImageFileInterface* EcwFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new EcwReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
