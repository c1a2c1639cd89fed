// IMAGEDESKEW handle x,y from to: the image's pixels turned about the drawing's point x,y
// by the difference of two angles in degrees (counter-clockwise from the first to the
// second), its content kept in place, through the host extension module's deskew.
#include <cmath>
#include <string>
#include <vector>

#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "hostext/raster/edit/deskew.h"

namespace planoraedit {

namespace {

planora::Answer deskew(DrDbDatabase* db, const std::vector<std::string>& args)
{
    constexpr double kPi = 3.14159265358979323846;
    double x = 0, y = 0, from = 0, to = 0;
    if (args.size() != 4 || !parsePoint(args[1], x, y) || !parseNumber(args[2], from) || !parseNumber(args[3], to))
        return "it takes a handle, a base point x,y and two angles in degrees";
    const double first = from * kPi / 180, second = to * kPi / 180;
    if (!std::isfinite(second - first))
        return "the angles " + args[2] + " and " + args[3] + " give no turn a number holds; nothing changed";
    DrDbObjectId entity;
    if (!objectOf(db, args[0], entity))
        return noObject(args[0]);
    if (const std::string why = unsavableOnceEdited(entity); !why.empty())
        return planora::refused(why);
    // A turn by no angle, or by whole turns, changes nothing: refused, as a rub that changes
    // nothing is. The module answers done without an edit for some of them, and turns the
    // image by a whole turn but for rounding for the others.
    if (std::fmod(to - from, 360) == 0 || VexiDeskew::turnsNothing(first, second))
        return report("IMAGEDESKEW", eInvalidParameter, entity,
                      imageState(entity) == ImageState::loaded
                          ? "the turn from " + args[2] + " to " + args[3] +
                                " degrees comes back to where it starts: the deskew would change no pixel of the "
                                "image; the image is as it was"
                          : std::string());
    VexiDeskew turning(entity, DrGePoint3d(x, y, 0), first, second);
    const VexErrorCode code = turning.doEdit();
    // Typed words the module cannot use stop the script as words of the wrong form do.
    if (code == eInvalidParameter)
        return "the turn about " + args[1] + " carries the image beyond the pixels an image can count; nothing "
               "changed";
    return report("IMAGEDESKEW", code, entity);
}

}  // namespace

planora::Command imageDeskewCommand()
{
    return {"IMAGEDESKEW",
            "IMAGEDESKEW handle x,y from to   turn the image's pixels about x,y by to - from degrees, its content "
            "kept in place",
            deskew};
}

}  // namespace planoraedit
