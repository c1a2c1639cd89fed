// IMAGECROP handle CIRCLE x,y r | RECT p1 p2 p3 p4: the image kept inside a disc or a
// rectangle of any turn, in drawing units, through the host extension module's crop.
#include <cmath>
#include <string>
#include <vector>

#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "hostext/raster/edit/raster_crop.h"

namespace planoraedit {

namespace {

// Four points, in any order, are a rectangle when their centre is as far from each as from
// the others (two diagonals of one length that halve each other) and they enclose an area;
// within a millionth of their size, what typed coordinates carry.
bool isRectangle(const DrArray<DrGePoint3d>& corners)
{
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i)
        cx += corners[i].x / 4, cy += corners[i].y / 4;
    double radius[4], span = 0;
    for (int i = 0; i < 4; ++i) {
        radius[i] = std::hypot(corners[i].x - cx, corners[i].y - cy);
        span = std::fmax(span, radius[i]);
    }
    if (!(span > 0))
        return false;
    for (double r : radius)
        if (std::fabs(r - span) > 1e-6 * span)
            return false;
    // On one circle about their centre: two pairs of opposite points; an area unless the
    // pairs coincide.
    for (int i = 1; i < 4; ++i) {
        const double cross = (corners[0].x - cx) * (corners[i].y - cy) - (corners[0].y - cy) * (corners[i].x - cx);
        if (std::fabs(cross) > 1e-6 * span * span)
            return true;
    }
    return false;
}

planora::Answer crop(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return "it takes a handle and a shape";
    const std::string shape = upper(args[1]);
    double x = 0, y = 0, radius = 0;
    DrArray<DrGePoint3d> corners;
    if (shape == "CIRCLE") {
        if (args.size() != 4 || !parsePoint(args[2], x, y) || !parseNumber(args[3], radius) || !(radius > 0))
            return "CIRCLE takes a centre x,y and a positive radius";
    } else if (shape == "RECT") {
        if (args.size() != 6 || !parsePoints(args, 2, corners))
            return "RECT takes four corners x,y";
        if (!isRectangle(corners))
            return "the four corners make no rectangle";
    } else {
        return "the shape is CIRCLE or RECT";
    }
    DrDbObjectId entity;
    if (!objectOf(db, args[0], entity))
        return noObject(args[0]);
    if (const std::string why = unsavableOnceEdited(entity); !why.empty())
        return planora::refused(why);
    VexiRasterCrop cropping(entity, 1.0);
    const VexErrorCode code = shape == "CIRCLE" ? cropping.circle(DrGePoint3d(x, y, 0), radius)
                                                : cropping.orthoAlignedRectangle(corners);
    return report("IMAGECROP", code, entity,
                  code == eNoImagesIntersected
                      ? "the " + std::string(shape == "CIRCLE" ? "disc" : "rectangle") +
                            " lies outside the image: the crop would keep nothing of it; the image is as it was"
                      : std::string());
}

}  // namespace

planora::Command imageCropCommand()
{
    return {"IMAGECROP",
            "IMAGECROP handle CIRCLE x,y r | RECT x1,y1 x2,y2 x3,y3 x4,y4   keep the part of the image inside the "
            "disc or the rectangle (its corners in any order), the rest removed",
            crop};
}

}  // namespace planoraedit
