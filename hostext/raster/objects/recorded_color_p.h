#pragma once
// The colour a drawing recorded for an image when it was written: the extension record
// "RWKV_XRTRSCLR" on an entity of the image, read back.
#include <cstdint>
#include <map>

#include "host/drdb/object_id.h"
#include "imaging/core/values/image_pixel.h"

class DrDbDatabase;
namespace Pixa {
class Image;
}

namespace hostext {

// The colours a drawing recorded for its definitions, found in one pass over its images:
// for each definition, the colour (red in the lowest byte) recorded on the first entity
// of the drawing that shows the definition and carries one, and that entity. The records
// stay where they are.
class RecordedColors {
public:
    explicit RecordedColors(DrDbDatabase* database);
    // False when no entity of the drawing shows the definition with a colour.
    bool find(const DrDbObjectId& definition, DrDbObjectId& entity, std::uint32_t& rgb) const;

private:
    struct Recorded {
        DrDbObjectId entity;
        std::uint32_t rgb;
    };
    std::map<DrDbObjectId, Recorded> m_recorded;
};
// The recorded colour as a pixel of the image: a palette takes the entry of exactly that
// colour (index 0 when none has it).
Pixa::ImagePixel recordedPixel(const Pixa::Image& image, std::uint32_t rgb);

}  // namespace hostext
