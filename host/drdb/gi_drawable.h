#pragma once
// Something that draws itself through the host's drawing interfaces (gi.h): every drawing
// object, and whatever else a geometry's draw is given.
#include <cstdint>

#include "host/drdb/rx_object.h"

class DrGiWorldDraw;
class DrGiViewportDraw;
class DrGiDrawableTraits;

// Something that draws itself: entities, and whatever else a geometry's draw is given.
class DRDB_API DrGiDrawable : public DrRxObject {
public:
    ~DrGiDrawable() override;
    DRRX_DECLARE_MEMBERS(DrGiDrawable);
    // 6: sets the traits the drawable is drawn with; answers flags (0: none).
    virtual std::uint32_t setAttributes(DrGiDrawableTraits* traits);
    // 7: draws what needs no viewport; false asks for viewportDraw as well.
    virtual bool worldDraw(DrGiWorldDraw* draw);
    // 8: draws what depends on the viewport.
    virtual void viewportDraw(DrGiViewportDraw* draw);
};

