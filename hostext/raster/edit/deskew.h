#pragma once
// Turns the pixels of one raster image entity by the difference of two angles about a
// point of the drawing, so that a skewed scan comes out straight while its content keeps
// its place; the new image just holds the turned picture, cut to the pixels that carry
// data when the entity shows its transparency.
#include "host/drdb/object_id.h"
#include "host/drge/point3d.h"
#include "hostext/export.h"
#include "kernel/draw/error_code.h"

class VEXI_IB_API VexiDeskew {
public:
    VexiDeskew(const DrDbObjectId& imageId, const DrGePoint3d& basePoint, double firstAngle, double secondAngle);
    virtual ~VexiDeskew();
    // 0 (also for angles equal or a whole turn apart, which change nothing); -5 for a
    // missing entity, definition, turn or data; -25 on cancel; the edit session's codes.
    virtual VexErrorCode doEdit();
    // Whether the second angle is the first, or a whole turn past it: no turn, which
    // doEdit answers 0 for and does not make.
    static bool turnsNothing(double firstAngle, double secondAngle);

private:
    DrDbObjectId m_imageId;
    DrGePoint3d m_basePoint;
    double m_firstAngle;
    double m_secondAngle;
};
