// The side-file readers over any bytes: the same input read as a world file, a .tab
// file and a .res file (in read mode 4 and in another mode), for an image whose size the
// input's first bytes choose.

#include "fuzz_file_p.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/file_handle.h"
#include "formats/framework/resource_correlation.h"
#include "imaging/core/codec/format_codec.h"

#include <cstring>
#include <memory>

namespace {

// Hands the input's file out for every side file asked for.
class InputFinder : public Pixa::FindFileInterface {
public:
    explicit InputFinder(std::string path) : m_path(std::move(path)) {}

    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                  Pixa::FileSpecifier& next) override
    {
        next = PixaFormats::fileSpecifierFor(m_path);
        return true;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier&) override
    {
        return false;
    }

private:
    std::string m_path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::InputFile input;
    uint16_t rows = 100;
    uint16_t columns = 200;
    if (size >= 4) {
        std::memcpy(&rows, data, 2);
        std::memcpy(&columns, data + 2, 2);
    }
    input.write(data, size);
    InputFinder finder(input.path());
    // The image is only named: its side files are the input, whatever they are asked by.
    const Pixa::FileSpecifier image = PixaFormats::fileSpecifierFor(input.path() + ".tif");
    CorrelationPropertySetIterator set(false, nullptr, image, &finder);
    PixaFormats::readSideFiles(&set, {rows, columns, true, {0.5, 2}, Pixa::FormatCodecCorrelation::kInches});
    Pixa::FormatCodecPropertySetIterator valid;
    PixaFormats::appendValidCorrelations(&set, valid);
    delete PixaFormats::firstValidCorrelation(&set);

    FormatCodecResourceCorrelation resource(nullptr, image, &finder);
    resource.setOrientation(1);
    resource.setImageSize(rows, columns);
    resource.readFile();
    Pixa::ImagePixel pixel;
    resource.getPixelValue(pixel);
    return 0;
}
