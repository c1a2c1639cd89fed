/*
 * Ties the DEM format to the codec framework: one constant table describes the codec to its base
 * class, and files are recognised or opened on request. Identification attaches a throwaway
 * DemRecordModel to the file and reports whether that worked, while opening builds a DemReadFile
 * with the file's correlations.
 */
#include "formats/geospatial/dem/dem_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/geospatial/dem/dem_read_file.h"
#include "formats/geospatial/dem/dem_record_model.h"
#include "formats/framework/module_functions.h"

#include <iterator>

namespace {

constexpr int32_t kDemFormatTexts[] = {19103};
// Indexed by property number minus one, so the order is fixed: number 8 is entry 7, 19214.
constexpr int32_t kDemPropertyNames[] = {
    19200, 19202, 19204, 19206, 19208, 19210, 19212, 19214,
    19216, 19218, 19220, 19222, 19224, 19226, 19228, 19230,
    19232, 19234, 19236, 19238, 19240, 19242, 19244, 19300,
    19302, 19304, 19306, 19308, 19310, 19312, 19314,
};

const PixaFormats::CodecIdentity kDemIdentity = {
    .versionText = ",2,0,1,0,0510,DemFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreateRealFiles,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 2, 3, 5}),
    .propertyIds = PixaFormats::codeSet({5, 6}),
    .formatTextIds = kDemFormatTexts,
    .descriptionId = 19100,
    .notesId = 19101,
    .extraTextId = 19102,
    .propertyNameIds = kDemPropertyNames,
};

}  // namespace

DemFormatCodec::DemFormatCodec() : CommonFormatCodec(kDemIdentity) {}

DemFormatCodec::~DemFormatCodec() = default;

bool DemFormatCodec::propertyName(int propertyId, Pixa::StringBuffer& name)
{
    if (propertyId < 1 || propertyId > int(std::size(kDemPropertyNames)))
        return false;
    loadResourceString(kDemPropertyNames[propertyId - 1], name);
    return true;
}

int DemFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        // The model is local to this call, so nothing read here is kept for a later openForRead.
        DemRecordModel model;
        return model.attach(handle.descriptor()) ? kIdentified : kNotThisFormat;
    });
}

Pixa::ReadImageFileInterface* DemFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    // The new object goes to the caller as a raw pointer; nothing here keeps or deletes it.
    return new DemReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
