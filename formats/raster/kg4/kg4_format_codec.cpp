/*
 * Ties the KG4 format to the codec framework. A constant identity table goes to the base class,
 * and the overrides add what it cannot express: recognising a file by its trailer and opening a
 * reader along with the file's correlations.
 */
#include "formats/raster/kg4/kg4_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/kg4/kg4_properties.h"
#include "formats/raster/kg4/kg4_read_file.h"

namespace {

constexpr int32_t kKg4FormatTexts[] = {6103};
// Kinds 1 to 7 in order. trailerKindNameId() computes the same ids as 6104 + 2 * kind, so the two
// have to change together.
constexpr int32_t kKg4PropertyNames[] = {
    6106, 6108, 6110, 6112, 6114, 6116, 6118,
};

const PixaFormats::CodecIdentity kKg4Identity = {
    .versionText = ",2,0,1,0,0510,Kg4FormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kKg4FormatTexts,
    .descriptionId = 6100,
    .notesId = 6101,
    .extraTextId = 6102,
    .propertyNameIds = kKg4PropertyNames,
};

}  // namespace

Kg4FormatCodec::Kg4FormatCodec() : CommonFormatCodec(kKg4Identity) {}

Kg4FormatCodec::~Kg4FormatCodec() = default;

int Kg4FormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        PixaFormats::Kg4Layout layout;
        return PixaFormats::describeKg4(handle, layout);
    });
}

Pixa::ReadImageFileInterface* Kg4FormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new Kg4ReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

bool Kg4FormatCodec::propertyKindName(int kind, Pixa::StringBuffer& name)
{
    const int id = PixaFormats::trailerKindNameId(PixaFormats::TrailerFamily::kKg4, kind);
    // The comma makes the answer true for a known kind whatever the loading returns; for an
    // unknown kind, name is left untouched.
    return id != 0 && (loadResourceString(id, name), true);
}
