/*
 * Stores a multiline's style, justification, scale, normal and vertices, and draws one polyline
 * per element of its style. The setters hand their test and the new value to change, while
 * appendSeg and removeLastSeg check first and then call recordGraphicsModified before they touch
 * the vertices, so that the old state can still be filed. worldDraw copies the style's elements,
 * works out one mitre vector per vertex and reuses those vectors for every line, as only the
 * offset differs between lines.
 */
#include "host/drdb/mline.h"

#include <algorithm>
#include <cmath>

#include "host/drdb/database_p.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/gi.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/table_records.h"

using drdb::change;
using drdb::isFinite;
using drdb::make;

namespace {

DrRxObject* makeMline() { return new DrDbMline; }

// A copy of one style element, so that the style can be closed before any drawing starts.
struct Line {
    double offset;
    DrCmColor color;
    DrDbObjectId linetype;
};

}  // namespace

DrDbMline::DrDbMline() = default;
DrDbMline::~DrDbMline() = default;
DrRxClass* DrDbMline::isA() const { return desc(); }
DrRxClass* DrDbMline::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbMline", "DrDbEntity", makeMline, "MLINE")); }

DrDbObjectId DrDbMline::style() const { assertReadEnabled(); return style_; }
Drft::ErrorStatus DrDbMline::setStyle(DrDbObjectId style)
{
    // Outside a drawing the database passed is null, which skips the same-drawing test in
    // checkReference; the style must still be non-null, open for read and be of the multiline
    // style class.
    if (Drft::ErrorStatus status = drdb::checkReference(isDatabaseResident() ? database() : nullptr, style,
                                                        DrDbMlineStyle::desc()))
        return status;
    return change(this, true, style_, style);
}
Mline::MlineJustification DrDbMline::justification() const { assertReadEnabled(); return justification_; }
Drft::ErrorStatus DrDbMline::setJustification(Mline::MlineJustification j)
{
    return change(this, j >= Mline::kTop && j <= Mline::kBottom, justification_, j);
}
double DrDbMline::scale() const { assertReadEnabled(); return scale_; }
// A negative scale is accepted and puts the lines on the other side of the vertex chain; zero is
// refused because it would collapse them all onto it.
Drft::ErrorStatus DrDbMline::setScale(double s) { return change(this, isFinite(s) && s != 0.0, scale_, s); }
DrGeVector3d DrDbMline::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbMline::setNormal(const DrGeVector3d& n)
{
    DrGeVector3d unit;
    return change(this, drdb::unitNormal(n, unit), normal_, unit);
}
bool DrDbMline::closedMline() const { assertReadEnabled(); return closed_; }
Drft::ErrorStatus DrDbMline::setClosedMline(bool c) { return change(this, true, closed_, c); }
int DrDbMline::numVertices() const { assertReadEnabled(); return int(vertices_.size()); }

Drft::ErrorStatus DrDbMline::appendSeg(const DrGePoint3d& point)
{
    assertReadEnabled();
    // Only the last vertex is compared, so a point may return to an earlier one, such as the
    // first.
    if (!isFinite(point) || (!vertices_.empty() && vertices_.back().isEqualTo(point)))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    vertices_.push_back(point);
    return Drft::eOk;
}
Drft::ErrorStatus DrDbMline::removeLastSeg(DrGePoint3d& lastPoint)
{
    assertReadEnabled();
    if (vertices_.empty())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    lastPoint = vertices_.back();
    vertices_.pop_back();
    return Drft::eOk;
}
Drft::ErrorStatus DrDbMline::vertexAt(int index, DrGePoint3d& point) const
{
    assertReadEnabled();
    if (index < 0 || index >= int(vertices_.size()))
        return Drft::eInvalidInput;
    point = vertices_[size_t(index)];
    return Drft::eOk;
}
Drft::ErrorStatus DrDbMline::moveVertexAt(int index, const DrGePoint3d& point)
{
    assertReadEnabled();
    if (index < 0 || index >= int(vertices_.size()))
        return Drft::eInvalidInput;
    return change(this, isFinite(point), vertices_[size_t(index)], point);
}

bool DrDbMline::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    const size_t n = vertices_.size();
    if (!draw || n < 2)
        return true;
    std::vector<Line> lines;
    DrDbObject* object = nullptr;
    // Returning true with nothing drawn is also the answer when the style is open for write
    // elsewhere, since the read open is then refused.
    if (style_.isNull() || drdbOpenDrDbObject(object, style_, DrDbMlineStyle::desc(), DrDb::kForRead) != Drft::eOk)
        return true;
    const auto* style = static_cast<DrDbMlineStyle*>(object);
    for (int i = 0; i < style->numElements(); ++i) {
        Line line{};
        style->getElementAt(i, line.offset, line.color, line.linetype);
        lines.push_back(line);
    }
    object->close();
    if (lines.empty())
        return true;

    // The offsets are taken from the top line, the centre or the bottom line.
    double shift = 0.0;
    // The first element counts as the top line and the last as the bottom one. With offsets 0.5
    // and -0.5, kTop gives a shift of -0.5, so the lines lie at 0 and -1; kBottom gives 0 and 1.
    if (justification_ == Mline::kTop)
        shift = -lines.front().offset;
    else if (justification_ == Mline::kBottom)
        shift = -lines.back().offset;
    // At each vertex the direction in which the lines lie, long enough that a line at offset
    // 1 keeps a distance of 1 from both segments it joins (a mitred corner).
    auto left = [&](const DrGeVector3d& d) { return normal_.crossProduct(d).normal(); };
    std::vector<DrGeVector3d> miters(n);
    for (size_t i = 0; i < n; ++i) {
        const bool hasPrev = i > 0 || closed_, hasNext = i + 1 < n || closed_;
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0, where a
        // closed multiline takes its last vertex as the previous one.
        const DrGeVector3d prev = hasPrev ? left(vertices_[i] - vertices_[(i + n - 1) % n]) : DrGeVector3d();
        const DrGeVector3d next = hasNext ? left(vertices_[(i + 1) % n] - vertices_[i]) : DrGeVector3d();
        DrGeVector3d miter = !hasPrev ? next : !hasNext ? prev : (prev + next);
        const double length = miter.length();
        const DrGeVector3d side = hasPrev ? prev : next;
        // Dividing by the cosine of half the turn lengthens the mitre. For a right-angled corner
        // with sides (0,1) and (-1,0) the sum has length 1.414 and the cosine is 0.707, so the
        // mitre is (-1,1), which is 1 away from both segments.
        const double cosine = length > 1e-12 ? miter.dotProduct(side) / length : 0.0;
        // A full turn back has no corner: the line keeps the side of the incoming segment.
        miters[i] = cosine > 1e-6 ? miter / length / cosine : side;
    }
    // A line by block shows the multiline's own colour or linetype.
    const DrDbObjectId byBlock = database() ? database()->byBlockLinetype() : DrDbObjectId::kNull;
    for (const Line& line : lines) {
        // The entity's own traits are set again for each line, because the previous line may have
        // replaced the colour or linetype.
        setTraitsOn(draw->subEntityTraits());
        if (!line.color.isByBlock()) {
            draw->subEntityTraits().setColor(line.color.colorIndex());
            if (line.color.isByColor())
                draw->subEntityTraits().setTrueColor(line.color.entityColor());
        }
        if (line.linetype != byBlock)
            draw->subEntityTraits().setLineType(line.linetype);
        std::vector<DrGePoint3d> points;
        for (size_t i = 0; i < n; ++i)
            points.push_back(vertices_[i] + miters[i] * ((line.offset + shift) * scale_));
        // The closing segment is drawn by repeating the first point, so a closed multiline of 4
        // vertices sends 5 points.
        if (closed_)
            points.push_back(points.front());
        draw->geometry().polyline(std::uint32_t(points.size()), points.data(), &normal_);
    }
    return true;
}

void DrDbMline::list() const
{
    DrDbEntity::list();
    // The lambda runs at once and yields "?" for a style that is null or cannot be opened; the
    // name is copied before the style is closed.
    drdb::listText("Style", [this] {
        DrDbObject* object = nullptr;
        if (style_.isNull() || drdbOpenDrDbObject(object, style_, DrDbMlineStyle::desc(), DrDb::kForRead) != Drft::eOk)
            return std::string("?");
        std::string name = static_cast<DrDbMlineStyle*>(object)->name();
        object->close();
        return name;
    }());
    drdb::listInt("justification", justification_);
    drdb::listValue("scale", scale_);
    for (const DrGePoint3d& p : vertices_)
        drdb::listPoint("vertex", p);
}
