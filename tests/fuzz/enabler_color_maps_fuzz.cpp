// The colour-map implementations of a custom definition over the bands of any bytes: the
// place and resolution a file gives its bands, the cell size a DEM's header gives a
// palette (units, resolution, corner), breaks computed from the band's values, and the
// grid of a band assignment, built when it is small enough.

#include "fuzz_file_p.h"

#include "enabler/components/image_component_array.h"
#include "enabler/custom/colormap.h"
#include "enabler/dem/color_map_imp.h"
#include "formats/framework/module_functions.h"
#include "imaging/core/codec/format_codec_api_version_interface.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"

#include <filesystem>
#include <memory>

namespace {

// Images beyond this are described but not built.
constexpr int64_t kMostPixels = 1 << 20;

void startSession()
{
    static const bool started = [] {
        Pixa::createSession(std::filesystem::temp_directory_path().c_str());
        Pixa::PIXASession* session = Pixa::PIXASession::current();
        for (int index = 0; index < getFormatCodecCount(); ++index) {
            Pixa::FormatCodecApiVersionInterface* version = getFormatCodecApiVersion(index);
            if (Pixa::ImageFormatCodec* codec = getFormatCodec(index); codec && version && session->isCompatible(version))
                session->registerCodec(codec);
        }
        session->setMemoryLimit(64);
        return true;
    }();
    (void)started;
}

bool small(Pixa::Size size)
{
    return int64_t(size.width) * size.height <= kMostPixels;
}

void describe(ColorMapImp& imp)
{
    Pixa::Point3d origin{};
    Pixa::Vector2d u(0, 0), v(0, 0);
    Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    imp.location(origin, u, v);
    imp.resolution(u, units);
    imp.dataModel();
}

void exercise(ImageComponentArray& bands, const uint8_t* data, size_t size)
{
    for (int index = 0; index < bands.count(); ++index) {
        if (!small(bands.component(index)->size()))
            continue;
        DisplayableColorMapImp shown(&bands, index);
        describe(shown);
        shown.image();

        // Four classes, their breaks from the band's values by the input's last bytes.
        PaletteColorMapImp palette(&bands, index);
        VexiDbColormap* map = new VexiDbColormap;
        const Pixa::RgbColor colors[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        map->setColors(4, colors);
        map->setInterpretation(VexiDbColormap::Interpretation(size > 0 ? data[size - 1] % 7 : 0));
        map->setDistribution(VexiDbColormap::Distribution(size > 1 ? data[size - 2] % 4 : 0));
        map->setPostProcess(VexiDbColormap::PostProcess(size > 2 ? data[size - 3] % 4 : 0));
        palette.setColormap(map);
        delete map;
        describe(palette);
        palette.image();
    }
    BandAssignmentColorMapImp assigned(&bands);
    for (int channel = 0; channel < 3; ++channel)
        assigned.setBand(channel, bands.count() > 0 ? channel % bands.count() : 0);
    describe(assigned);
    if (small(assigned.size()))
        assigned.image();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startSession();
    static fuzz::InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file(Pixa::AsciiStringBuffer(input.path().c_str()), Pixa::FileSpecifier::kPath);
    Pixa::catchPixa([&] {
        Pixa::FileReadDescriptor descriptor(file);
        ImageComponentArray bands;
        bands.load(&descriptor);
        exercise(bands, data, size);
    });
    return 0;
}
