// IMAGERUB handle [WIDTH w] CIRCLE x,y r | RING x,y r1 r2 | LINE x1,y1 x2,y2 ... |
// POLYGON x1,y1 x2,y2 x3,y3 ...: a shape rubbed out of the image (painted white and
// transparent), through the host extension module's rub. Lines are as wide as the pen
// (drawing units, 1 unless WIDTH says otherwise).
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/edit/raster_rub.h"
#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"

namespace planoraedit {

namespace {

// Pixels a rub may paint past its shape's outline: a ring widened to a pixel and a tenth,
// a rectangle's last row and column (rounding to whole pixels adds the rest).
constexpr double kPaintMargin = 1;

// Where in the image's pixels the shape may paint: the pixels of its extents (lo to hi in
// the drawing) and a margin, within the image; false when that holds no pixel.
bool paintBox(const DrDbObjectId& entity, const Pixa::Size& size, const DrGePoint3d& lo, const DrGePoint3d& hi,
              Pixa::Offset& at, Pixa::Size& box)
{
    DrArray<DrGePoint3d> corners;
    for (const double x : {lo.x, hi.x})
        for (const double y : {lo.y, hi.y})
            corners.append(DrGePoint3d(x, y, 0));
    const DrArray<DrGePoint2d> pixels = VexiUtils::instance()->modelToImage(entity, corners);
    if (pixels.length() != corners.length())
        return true;  // the rub says what it makes of such an image
    double left = pixels[0].x, right = left, top = pixels[0].y, bottom = top;
    for (const DrGePoint2d& p : pixels) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const double x0 = std::max(std::floor(left - kPaintMargin), 0.0);
    const double y0 = std::max(std::floor(top - kPaintMargin), 0.0);
    const double x1 = std::min(std::ceil(right + kPaintMargin), double(size.width) - 1);
    const double y1 = std::min(std::ceil(bottom + kPaintMargin), double(size.height) - 1);
    if (!(x0 <= x1 && y0 <= y1))
        return false;
    at = Pixa::Offset(int(x0), int(y0));
    box = Pixa::Size(int(x1 - x0) + 1, int(y1 - y0) + 1);
    return true;
}

// A digest of each row of the image's pixels in the box, taken now: what a rub may change,
// kept in a few bytes a row (a copy of the pixels would take their room, and an image
// made of them reads them only when asked). Empty when the image holds none.
std::vector<size_t> rowDigests(const Pixa::Image& image, const Pixa::Offset& at, const Pixa::Size& box)
{
    std::vector<size_t> digests;
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep || int64_t(at.x) + box.width > rep->size().width || int64_t(at.y) + box.height > rep->size().height)
        return digests;
    const std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(box, at));
    const int64_t bits = int64_t(Pixa::DataModel::bitsPerPixel(rep->dataModel()->basicPixelType())) * box.width;
    if (!rows || rows->bytesPerRow() < (bits + 7) / 8)
        return digests;
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < box.height; ++y) {
        rows->getNextRow(row);
        digests.push_back(
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(row.data()), (bits + 7) / 8)));
    }
    return digests;
}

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
    // The shape's extents in the drawing.
    const double reach = shape == "CIRCLE" ? r1 : shape == "RING" ? r2 : shape == "LINE" ? width / 2 : 0;
    DrGePoint3d lo(x - reach, y - reach, 0), hi(x + reach, y + reach, 0);
    if (!points.isEmpty()) {
        lo = hi = points[0];
        for (const DrGePoint3d& p : points)
            lo.set(std::min(lo.x, p.x - reach), std::min(lo.y, p.y - reach), 0),
                hi.set(std::max(hi.x, p.x + reach), std::max(hi.y, p.y + reach), 0);
    }
    const char* named = shape == "CIRCLE" ? "disc" : shape == "RING" ? "ring" : shape == "LINE" ? "line" : "polygon";
    // A rub that changes no pixel is refused, as a crop that keeps none is: the image it
    // leaves as it was would otherwise count as edited, and the next save would write a copy
    // of it in place of the user's file.
    const Pixa::Image image = imageOf(entity);
    Pixa::Offset at;
    Pixa::Size box;
    const bool loaded = Pixa::Image::rep(image) != nullptr;
    if (loaded && !paintBox(entity, Pixa::Image::rep(image)->size(), lo, hi, at, box))
        return report("IMAGERUB", eNoImagesIntersected, entity,
                      "the " + std::string(named) + " lies outside the image: the rub would change no pixel of it; "
                      "the image is as it was");
    const std::vector<size_t> before = loaded ? rowDigests(image, at, box) : std::vector<size_t>();
    VexiRasterRub rubbing(entity, width);
    const DrGePoint3d centre(x, y, 0);
    const VexErrorCode code = shape == "CIRCLE" ? rubbing.circle(centre, r1)
                              : shape == "RING" ? rubbing.donut(centre, r1, r2)
                              : shape == "LINE" ? rubbing.polyline(points)
                                                : rubbing.polygon(points);
    // Refused, the rub is taken back with the command.
    if (code == eOk && !before.empty() && rowDigests(imageOf(entity), at, box) == before)
        return report("IMAGERUB", eNoImagesIntersected, entity,
                      "the " + std::string(named) + " covers no pixel of the image but those rubbed out already: "
                      "the rub would change no pixel of it; the image is as it was");
    return report("IMAGERUB", code, entity);
}

}  // namespace

planora::Command imageRubCommand()
{
    return {"IMAGERUB",
            "IMAGERUB handle [WIDTH w] CIRCLE x,y r | RING x,y r1 r2 | LINE x1,y1 x2,y2 ... | POLYGON x1,y1 x2,y2 "
            "x3,y3 ...   rub the shape (lines w wide) out of the image",
            rub};
}

}  // namespace planoraedit
