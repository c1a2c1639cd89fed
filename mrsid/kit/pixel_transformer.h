#pragma once
// A pixel transformer converts a rectangle of pixels from a source buffer into an 8-bit
// destination buffer, between colour spaces and from 8-bit, 16-bit or float samples,
// optionally through lookup tables and dynamic-range windows and levels.

#include "mrsid/kit/geometry.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/pixel.h"
#include "mrsid/kit/pixel_properties.h"

#include <cstdint>

namespace Nimbrel {

// The codes the transformers, their registry and the scene buffer raise.
namespace TransformStatus {
constexpr uint32_t kCannotFindTransformer = makeStatus(1, 209);
constexpr uint32_t kRangeMinAboveMax = makeStatus(1, 389);
constexpr uint32_t kNoTransformerRegistered = makeStatus(1, 394);
constexpr uint32_t kInvalidProperties = makeStatus(1, 395);
constexpr uint32_t kInvalidColorspace = makeStatus(1, 427);
constexpr uint32_t kIncompatibleColorspaces = makeStatus(1, 428);
constexpr uint32_t kBufferPropertiesMismatch = makeStatus(1, 429);
constexpr uint32_t kRasterIncompatibleWithTable = makeStatus(1, 430);
}  // namespace TransformStatus

class PixelTransformer {
public:
    virtual ~PixelTransformer() = default;
    // The setters only store; the memory must stay valid until transform has run.
    virtual void setDestination(void* data, Dimensions size, int32_t rowBytes,
                                const PixelProperties& properties) = 0;
    virtual void setDestinationLookupTable(const LookupTable& table) = 0;
    virtual void setSource(const void* data, Dimensions size, int32_t rowBytes,
                           const PixelProperties& properties) = 0;
    virtual void setSourceLookupTable(const LookupTable& table) = 0;
    virtual void setSourceWindow(float window) = 0;
    virtual void setSourceLevel(float level) = 0;
    virtual void setDestinationWindow(float window) = 0;
    virtual void setDestinationLevel(float level) = 0;
    // Converts the rectangle both views share. Every check runs before the first pixel
    // is written.
    virtual void transform() = 0;
};

}  // namespace Nimbrel
