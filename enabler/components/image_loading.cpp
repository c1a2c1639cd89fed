/*
 * Constructs an image from a read descriptor and keeps it in a unique_ptr until its representation
 * proves valid; only then does ownership pass to the caller. A construction failure goes through
 * statusOf, which turns the library's error code into a host status.
 */
#include "enabler/components/image_loading.h"

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

#include <memory>

namespace {

constexpr int kStatusNoSize = 337;
constexpr int kStatusNotBuilt = 364;

Drft::ErrorStatus statusOf(const Pixa::ImageConstructionException& failure)
{
    switch (failure.getError()) {
    case Pixa::kConstructionEmptySize:
        return Drft::ErrorStatus(kStatusNoSize);
    case Pixa::kConstructionNoPages:
        return Drft::eOutOfMemory;
    default:
        return Drft::ErrorStatus(kStatusNotBuilt);
    }
}

}  // namespace

Drft::ErrorStatus makeImageFromDescriptor(Pixa::FileReadDescriptor* descriptor, Pixa::Image** out)
{
    if (!out)
        return Drft::eInvalidInput;
    *out = nullptr;
    // Tested after *out is cleared, so a null descriptor also leaves the caller with a null image.
    if (!descriptor)
        return Drft::eInvalidInput;
    descriptor->getCurrentSize();
    std::unique_ptr<Pixa::Image> image;
    try {
        image = std::make_unique<Pixa::Image>(*descriptor, Pixa::DataModelAttributes::kTileDefault);
    } catch (Pixa::ImageConstructionException* raw) {
        // The library throws this exception by pointer, so the handler owns it; the unique_ptr
        // deletes it once statusOf has read the error.
        const std::unique_ptr<Pixa::ImageConstructionException> failure(raw);
        return statusOf(*failure);
    }
    const Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    if (!rep || !rep->isValid())
        return Drft::eInvalidInput;
    *out = image.release();
    return Drft::eOk;
}
