// The object enabler's image components over any bytes, as a multi-band definition loads
// them: the frame count and association of each frame, the single-file load with its
// density or georeference, a frame per band with its properties, the images built from
// the descriptors, undo and copies.

#include "fuzz_file_p.h"

#include "enabler/components/image_component_array.h"
#include "formats/framework/module_functions.h"
#include "imaging/core/codec/format_codec_api_version_interface.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"

#include <filesystem>
#include <memory>

namespace {

// Images beyond this are loaded and described but not built.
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

void exercise(ImageComponentArray& array)
{
    for (int index = 0; index < array.count(); ++index) {
        ImageComponent* component = array.component(index);
        Pixa::StringBuffer text;
        int number = 0;
        component->name(text, number);
        component->group(text, number);
        component->fileName();
        Pixa::Vector2d resolution;
        component->resolutionInMM(resolution);
        const Pixa::Size size = component->size();
        if (int64_t(size.width) * size.height <= kMostPixels)
            Pixa::catchPixa([&] { component->image(); });
        component->setReductionMethod(ImageComponent::kLowByte);
    }
    array.pushUndo();
    ImageComponentArray copy(array);
    copy.popUndo();
    array.popUndo();
    array.unload();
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
        ImageComponentArray array;
        array.load(&descriptor);
        exercise(array);
    });
    return 0;
}
