/*
 * Connects PNG to the codec framework: it recognises files, says what can be written, and creates
 * the readers and writers. Identification goes from cheap to costly, first the signature, then two
 * header bytes, then a trial decoder that reads up to the image data. Reading by file name also
 * opens the side-file correlations, which reading from a stream does without. The property kinds
 * and their names come from PngCustomProperty.
 */
#include "formats/raster/png/png_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_properties.h"
#include "formats/raster/png/png_read_file.h"
#include "formats/raster/png/png_write_file.h"
#include "imaging/core/values/exceptions.h"

#include <png.h>

#include <cstring>

namespace {

constexpr int32_t kPngFormatTexts[] = {11102};
// The same ids in the same order as PngCustomProperty::nameId gives for kinds 0 to 15, so a change
// to the kinds has to be made in both places.
constexpr int32_t kPngPropertyNames[] = {
    11105, 11111, 11123, 11137, 11167, 11169, 11139, 11141,
    11143, 11145, 11147, 11149, 11151, 11153, 11155, 11157,
};

const PixaFormats::CodecIdentity kPngIdentity = {
    .versionText = ",2,0,1,1,0510,PngFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 6}),
    .propertyIds = PixaFormats::codeSet({3, 6, 7, 8}),
    .formatTextIds = kPngFormatTexts,
    .descriptionId = 11100,
    .notesId = 11101,
    .extraTextId = 0,
    .propertyNameIds = kPngPropertyNames,
};

// The signature, then IHDR: length, type, width, height, depth, colour type, compression
// method, filter method, interlace method.
constexpr size_t kPngHeaderBytes = 8 + 8 + 13;
// Byte 26: the signature, the chunk's length and type, then ten bytes of width, height, depth and
// colour type.
constexpr size_t kCompressionMethod = 8 + 8 + 10;
constexpr size_t kFilterMethod = 8 + 8 + 11;

int probePng(const PixaFormats::FileHandle& file)
{
    uint8_t header[kPngHeaderBytes] = {};
    // A file of 8 to 28 bytes can pass the signature test but skips the method test below, and is
    // left for the decoder to judge.
    const size_t got = file.readAt(0, header, sizeof header);
    if (got < 8 || png_sig_cmp(header, 0, 8) != 0)
        return Pixa::ImageFormatCodec::kNotThisFormat;
    // libpng refuses these methods outright, so they are read before libpng sees them.
    if (got == kPngHeaderBytes && std::memcmp(header + 12, "IHDR", 4) == 0 &&
        (header[kCompressionMethod] != 0 || header[kFilterMethod] != 0))
        return Pixa::ImageFormatCodec::kUnsupportedVariant;
    try {
        // Built only for its constructor, which reads every chunk before the image data and throws
        // when libpng rejects one. It is destroyed at once, while file is still open.
        PixaFormats::PngDecoder decoder(std::make_unique<PixaFormats::PngInput>(&file));
    } catch (Pixa::PIXAException* e) {
        // These exceptions are thrown as pointers, so the handler has to delete them.
        delete e;
        return Pixa::ImageFormatCodec::kNotThisFormat;
    }
    return Pixa::ImageFormatCodec::kIdentified;
}

}  // namespace

PngFormatCodec::PngFormatCodec() : CommonFormatCodec(kPngIdentity) {}

PngFormatCodec::~PngFormatCodec() = default;

int PngFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, probePng);
}

bool PngFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    return size.width > 0 && size.height > 0 && model.dataModelType() != Pixa::DataModelAttributes::kGeneric;
}

Pixa::ReadImageFileInterface* PngFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new PngReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* PngFormatCodec::openForWrite()
{
    return new PngWriteFile(this);
}

Pixa::ReadImageFileInterface* PngFormatCodec::openForRead(Pixa::DataStreamInterface* stream)
{
    return new PngReadFile(this, stream);
}

Pixa::WriteImageFileInterface* PngFormatCodec::openForWrite(Pixa::DataStreamInterface* stream)
{
    return new PngWriteFile(this, stream);
}

void PngFormatCodec::getExtraText(Pixa::StringBuffer& text)
{
    // libpng's own notice, as the library it links states it.
    const char* notice = png_get_copyright(nullptr);
    // The length takes in the terminating zero.
    text.set(static_cast<int>(std::strlen(notice) + 1), notice, Pixa::StringBuffer::kAscii);
}

bool PngFormatCodec::hasPropertyKind(int kind)
{
    return kind >= 0 && kind < PngCustomProperty::kKindCount;
}

bool PngFormatCodec::propertyKindName(int kind, Pixa::StringBuffer& name)
{
    // Tested first, so that an unknown kind leaves name untouched.
    if (!hasPropertyKind(kind))
        return false;
    loadResourceString(PngCustomProperty::nameId(kind), name);
    return true;
}
