// The multispectral codec over any bytes: the input as a band file offered to a file set
// twice, the set opened through its finder, every band frame's description, properties
// and rows; the input's first bytes also named as a band file and as an Ikonos metadata
// file the chained finder locates.

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/ms_properties.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "formats/geospatial/multispectral/multispectral_naming.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int64_t kMostPixels = 1 << 20;

// Locates every file asked for as the input itself.
class InputFinder : public Pixa::FindFileInterface {
public:
    explicit InputFinder(const std::string& path) : m_path(path) {}
    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                  Pixa::FileSpecifier&) override
    {
        return false;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier& found) override
    {
        found = PixaFormats::fileSpecifierFor(m_path);
        return true;
    }

private:
    std::string m_path;
};

void readFrame(Pixa::ReadImageFileFrameInterface& frame)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (int kind = 0; kind < 15; ++kind)
        delete frame.getPropertyByKind(kind);
    if (height < 1 || width < 1 || int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    // What libtiff cannot decode of a band ends the pass with the codec's error; a row the
    // reader answers for must hold its pixels.
    fuzz::readDelivered(*rows, frame.pixelType());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    static fuzz::InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());

    // Names made of the input's first bytes.
    const std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, 48));
    const Pixa::FileSpecifier named = PixaFormats::fileSpecifierFor("/x/" + name + ".tif");
    for (int type = 0; type < 4; ++type) {
        Pixa::StringBuffer text;
        int number = 0;
        codec->bucketNameForSetType(type, 1, named, 30, 30, text, number);
        codec->bandNameForSetType(type, 1, named, text, number);
        codec->referenceNameForSetType(type, &named, text);
    }
    Pixa::FileSpecifier metadata;
    PixaFormats::ikonosMetadataFileName(name, metadata);
    const MsGeoTiffIkonosMetadataProperty property(file);

    std::unique_ptr<MultispectralFileSet> set(codec->createFileSet());
    set->addFileToSet(file);
    set->addFileToSet(file);
    InputFinder chained(input.path());
    MultispectralFindFile finder(set.get(), &chained);
    // Named as an Ikonos band so the metadata file (the input again) is read too.
    std::unique_ptr<Pixa::ReadImageFileInterface> read(
        codec->openForRead(PixaFormats::fileSpecifierFor("/x/po_1_pan_0.tif"), &finder));
    for (int i = 0; read && i < read->numFrames(); ++i)
        if (std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(i)); frame)
            readFrame(*frame);
    return 0;
}
