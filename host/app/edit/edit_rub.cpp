// IMAGERUB handle [WIDTH w] CIRCLE x,y r | RING x,y r1 r2 | LINE x1,y1 x2,y2 ... |
// POLYGON x1,y1 x2,y2 x3,y3 ...: a shape painted into the image in its transparent colour,
// so rubbed out of the shown image, through the host extension module's rub. Lines are as
// wide as the pen (drawing units, 1 unless WIDTH says otherwise).
#include <string>
#include <vector>

#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "hostext/raster/edit/raster_rub.h"

namespace planoraedit {

namespace {

planora::Answer rub(DrDbDatabase* db, const std::vector<std::string>& args)
{
    std::vector<std::string> words = args;
    double width = 1;
    if (words.size() > 2 && upper(words[1]) == "WIDTH") {
        if (!parseNumber(words[2], width) || !(width > 0))
            return "WIDTH takes a positive number";
        words.erase(words.begin() + 1, words.begin() + 3);
    }
    if (words.size() < 2)
        return "it takes a handle and a shape";
    const std::string shape = upper(words[1]);
    double x = 0, y = 0, r1 = 0, r2 = 0;
    DrArray<DrGePoint3d> points;
    if (shape == "CIRCLE") {
        if (words.size() != 4 || !parsePoint(words[2], x, y) || !parseNumber(words[3], r1) || !(r1 > 0))
            return "CIRCLE takes a centre x,y and a positive radius";
    } else if (shape == "RING") {
        if (words.size() != 5 || !parsePoint(words[2], x, y) || !parseNumber(words[3], r1) ||
            !parseNumber(words[4], r2) || !(r1 > 0) || !(r2 > r1))
            return "RING takes a centre x,y, an inner radius above 0 and a larger outer one";
    } else if (shape == "LINE") {
        if (words.size() < 4 || !parsePoints(words, 2, points))
            return "LINE takes two points x,y or more";
    } else if (shape == "POLYGON") {
        if (words.size() < 5 || !parsePoints(words, 2, points))
            return "POLYGON takes three points x,y or more";
    } else {
        return "the shape is CIRCLE, RING, LINE or POLYGON";
    }
    DrDbObjectId entity;
    if (!objectOf(db, words[0], entity))
        return noObject(words[0]);
    if (const std::string why = unsavableOnceEdited(entity); !why.empty())
        return planora::refused(why);
    VexiRasterRub rubbing(entity, width);
    const DrGePoint3d centre(x, y, 0);
    return report("IMAGERUB", shape == "CIRCLE" ? rubbing.circle(centre, r1)
                              : shape == "RING" ? rubbing.donut(centre, r1, r2)
                              : shape == "LINE" ? rubbing.polyline(points)
                                                : rubbing.polygon(points),
                  entity);
}

}  // namespace

planora::Command imageRubCommand()
{
    return {"IMAGERUB",
            "IMAGERUB handle [WIDTH w] CIRCLE x,y r | RING x,y r1 r2 | LINE x1,y1 x2,y2 ... | POLYGON x1,y1 x2,y2 "
            "x3,y3 ...   paint the shape (lines w wide) in the image's transparent colour",
            rub};
}

}  // namespace planoraedit
