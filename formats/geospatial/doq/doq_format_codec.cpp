/*
 * Tells DOQ files from others and hands out the object that reads one. The ids of its texts and
 * properties sit in a constant table that the constructor passes to CommonFormatCodec.
 * Identification works on an open file handle: a DoqHeaderReader must first accept the keyword
 * header, then the size the header promises is compared with the file's. Opening does not repeat
 * that check here but builds a DoqReadFile straight away.
 */
#include "formats/geospatial/doq/doq_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/geospatial/doq/doq_header_reader.h"
#include "formats/geospatial/doq/doq_properties.h"
#include "formats/geospatial/doq/doq_read_file.h"
#include "imaging/core/values/data_model.h"

#include <climits>

namespace {

constexpr int32_t kDoqFormatTexts[] = {16103, 16104, 16105, 16106, 16107};
constexpr int32_t kDoqPropertyNames[] = {
    16115, 16149, 16151, 16173, 16171, 16175, 16121, 16183,
    16145, 16137, 16139, 16141, 16147, 16143, 16135, 16155,
    16157,
};

const PixaFormats::CodecIdentity kDoqIdentity = {
    .versionText = ",2,0,1,1,0510,DoqFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreateRealFiles,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 2, 3}),
    .propertyIds = PixaFormats::codeSet({2, 3, 4, 5, 6}),
    .formatTextIds = kDoqFormatTexts,
    .descriptionId = 16100,
    .notesId = 16101,
    .extraTextId = 16102,
    .propertyNameIds = kDoqPropertyNames,
};

}  // namespace

DoqFormatCodec::DoqFormatCodec() : CommonFormatCodec(kDoqIdentity) {}

DoqFormatCodec::~DoqFormatCodec() = default;

int DoqFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        DoqHeaderReader header(handle);
        // isValidHeader must run before doqLayoutStatus, since it records the data offset that the
        // size check adds to the rows.
        if (!header.isValidHeader())
            return int(kNotThisFormat);
        return doqLayoutStatus(header, handle.size());
    });
}

bool DoqFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    const auto pixelType = model.basicPixelType();
    // INT_MAX itself is refused, so a width or height plus one still fits an int. The two pixel
    // types are refused by name: a type not listed here passes.
    return size.width > 0 && size.height > 0 && size.width != INT_MAX && size.height != INT_MAX &&
           model.dataModelType() != 0 && pixelType != Pixa::DataModelAttributes::kSixteenBit &&
           pixelType != Pixa::DataModelAttributes::kSixtyFourBit;
}

Pixa::ReadImageFileInterface* DoqFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new DoqReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

bool DoqFormatCodec::getPropertyName(int number, Pixa::StringBuffer& text)
{
    const int id = PixaFormats::doqPropertyNameId(number);
    // Id 0 marks a number without a name; text is then not touched.
    if (id == 0)
        return false;
    loadResourceString(id, text);
    return true;
}
