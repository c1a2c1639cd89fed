// IMAGERUBBERSHEET handle TRIANGLES | POLYNOMIAL n  x,y X,Y  x,y X,Y  x,y X,Y ...: the
// image warped so that each point x,y of the drawing lands on its X,Y, through the host
// extension module's rubber sheet: by the triangles between the control points (each
// lands exactly), or by the least-squares polynomial of order n (1 to 3).
#include <algorithm>
#include <string>
#include <vector>

#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "hostext/raster/rubbersheet/rs_triangular_linear.h"
#include "hostext/raster/rubbersheet/rubber_sheet.h"

namespace planoraedit {

namespace {

constexpr int kMinPairs = 3;
constexpr int kMaxOrder = 3;

// Why the module refused the points, in words; empty for a refusal that is not the points'.
std::string refusedPoints(VexiRubberSheet& sheet, VexErrorCode code, int order, int pairs)
{
    const std::string asWas = "; the image is as it was";
    if (code == eInvalidParameter && order > 0)
        return std::to_string(pairs) + " pairs of points carry a polynomial of order " +
               std::to_string(sheet.maxDegree()) + " at most, not " + std::to_string(order) + asWas;
    if (code != eInvalidTransformation)
        return {};
    if (order > 0)
        return "no polynomial of order " + std::to_string(order) +
               " fits the points: its terms depend on one another (too few points lie off one line, within "
               "rounding, in the image or in the drawing), or a point is beyond what numbers hold" + asWas;
    int fold[3];
    const auto* triangles = dynamic_cast<const VexiRsTriangularLinear*>(sheet.transformation());
    if (triangles && triangles->firstFold(fold)) {
        std::sort(fold, fold + 3);
        return "the points of pairs " + std::to_string(fold[0] + 1) + ", " + std::to_string(fold[1] + 1) + " and " +
               std::to_string(fold[2] + 1) +
               " go round one way in the image and the other way in the drawing: their triangle would show the "
               "image mirrored over itself (a fold)" + asWas;
    }
    return "the points make no triangles to map the image by: fewer than three lie off one line, within rounding, "
           "in the image or in the drawing, a triangle inside the others has its corners on one line, or a point is "
           "beyond what numbers hold" + asWas;
}

planora::Answer rubberSheet(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return "it takes a handle, a model and pairs of points";
    const std::string model = upper(args[1]);
    size_t first = 2;
    double order = 0;
    if (model == "POLYNOMIAL") {
        if (args.size() < 3 || !parseNumber(args[2], order) || order != double(int(order)) || order < 1 ||
            order > kMaxOrder)
            return "POLYNOMIAL takes an order from 1 to 3";
        first = 3;
    } else if (model != "TRIANGLES") {
        return "the model is TRIANGLES or POLYNOMIAL n";
    }
    DrArray<DrGePoint3d> points;
    if (!parsePoints(args, first, points))
        return "the points are x,y";
    if (points.length() % 2 != 0 || points.length() < 2 * kMinPairs)
        return "it takes three pairs of points or more: each point of the image, then where it goes";
    DrArray<DrGePoint3d> from, to;
    for (int i = 0; i < points.length(); i += 2) {
        from.append(points[i]);
        to.append(points[i + 1]);
    }
    DrDbObjectId entity;
    if (!objectOf(db, args[0], entity))
        return noObject(args[0]);
    if (const std::string why = unsavableOnceEdited(entity); !why.empty())
        return planora::refused(why);
    VexiRubberSheet sheet;
    sheet.setImageId(entity);
    VexErrorCode code = sheet.setModel(order > 0 ? VexiRubberSheet::kPolynomial : VexiRubberSheet::kTriangularLinear);
    if (code == eOk)
        code = sheet.setControlPoints(from, to);
    // The order a polynomial can take follows the number of points.
    if (code == eOk && order > 0)
        code = sheet.setDegree(int(order));
    // The size of an image that is not loaded is none: the edit says so.
    if (code == eOk && imageState(entity) == ImageState::loaded && !sheet.isMemAvailable())
        return planora::refused("the warped image would be too large; the image is as it was");
    if (code == eOk)
        code = sheet.doEdit();
    return report("IMAGERUBBERSHEET", code, entity,
                  imageState(entity) == ImageState::loaded
                      ? refusedPoints(sheet, code, int(order), from.length())
                      : std::string());
}

}  // namespace

planora::Command imageRubberSheetCommand()
{
    return {"IMAGERUBBERSHEET",
            "IMAGERUBBERSHEET handle TRIANGLES | POLYNOMIAL n  x1,y1 X1,Y1  x2,y2 X2,Y2  x3,y3 X3,Y3 ...   warp the "
            "image so that each point x,y lands on X,Y: by triangles between the points, or by a polynomial of "
            "order n (1 to 3)",
            rubberSheet};
}

}  // namespace planoraedit
