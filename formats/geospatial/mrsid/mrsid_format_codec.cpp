/*
 * Decides whether a file is a MrSID image and opens it for reading. Identification is a trial run:
 * the kit opens the file and the result is thrown away, so opening for read starts again from the
 * file name. The kit's transformer registry is filled when the codec is built and emptied when it
 * is destroyed.
 */
#include "formats/geospatial/mrsid/mrsid_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/file_handle.h"
#include "formats/geospatial/mrsid/mrsid_read_file.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "platform/mbcs.h"

#include <exception>

namespace {

constexpr int32_t kMrSidFormatTexts[] = {9103};

const PixaFormats::CodecIdentity kMrSidIdentity = {
    .versionText = ",2,0,1,0,0510,MrSidFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kMrSidFormatTexts,
    .descriptionId = 9100,
    .notesId = 9101,
    .extraTextId = 9102,
};

}  // namespace

MrSidFormatCodec::MrSidFormatCodec() : CommonFormatCodec(kMrSidIdentity)
{
    Nimbrel::TransformerRegistry::registerDefaults();
}

MrSidFormatCodec::~MrSidFormatCodec()
{
    Nimbrel::TransformerRegistry::clear();
}

int MrSidFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    if (!PixaFormats::namesRealFile(file))
        return kNotThisFormat;
    const std::string path = PixaFormats::nativePath(file);
    try {
        const Nimbrel::FileSpecification kitFile(path);
        const std::string extension = kitFile.getExtension();
        // The name is tested before the kit opens the image, so files with other extensions cost
        // no trial open; "SID" passes like "sid".
        if (_mbsicmp(reinterpret_cast<const unsigned char*>(extension.c_str()),
                     reinterpret_cast<const unsigned char*>("sid")) != 0)
            return kNotThisFormat;
        // Constructing the image is the whole test: if it throws, control falls through to the
        // refusal at the end.
        const Nimbrel::SidFileImage image(kitFile, 0);
        return kIdentified;
    } catch (const Nimbrel::Exception&) {
    } catch (const std::exception&) {
        // A damaged file may ask the kit for more than it can allocate: not this format.
    }
    return kNotThisFormat;
}

Pixa::ReadImageFileInterface* MrSidFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                            Pixa::FindFileInterface* finder)
{
    // The read file takes over the correlations and catches the kit's errors itself, so a damaged
    // file gives an object with no frames.
    return new MrSidReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
