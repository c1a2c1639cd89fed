/*
 * Implements three text entities: plain text, and attribute definitions and attributes that derive
 * from it. Setters hand change() a validity test together with the field and its new value, while
 * the constructors replace unusable input with defaults. Drawing starts in worldDraw, where each
 * class decides which string is shown, if any; drawText then combines the style record with the
 * entity's own size, width, slant and direction. The list methods run the base class's listing
 * first and add their own lines after it.
 */
#include "host/drdb/text.h"

#include <cmath>
#include <cstring>

#include "host/drdb/database_p.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/gi.h"
#include "host/drdb/output.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"

using drdb::change;
using drdb::isFinite;
using drdb::make;

namespace {

// A tag needs at least one character and may hold neither a space nor a control character.
// "PART_NO" passes, "PART NO" stops at its space, and null or "" fails before the loop.
bool validTag(const char* tag)
{
    if (!tag || !*tag)
        return false;
    // The cast matters where plain char is signed: byte 0xC3 would be negative there, compare
    // below 0x20 and be refused as a control character. As unsigned it is 195 and passes, so tags
    // with non-ASCII letters are accepted.
    for (const char* c = tag; *c; ++c)
        if (*c == ' ' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}

}  // namespace

DrDbText::DrDbText() = default;
// A constructor has no status to return, so unusable input falls back quietly: a rotation that is
// not finite becomes 0, null text becomes empty, and a height that is not finite and above zero
// leaves the member's initial value. The style id is stored as given; the reference check is in
// setTextStyle.
DrDbText::DrDbText(const DrGePoint3d& position, const char* text, DrDbObjectId style, double height, double rotation)
    : position_(position), rotation_(isFinite(rotation) ? rotation : 0.0), text_(text ? text : ""), style_(style)
{
    if (isFinite(height) && height > 0)
        height_ = height;
}
DrDbText::~DrDbText() = default;
DrRxClass* DrDbText::isA() const { return desc(); }
// The comma operator runs the base class's desc() first, so the parent's descriptor has been
// requested before builtinClass is given the parent's name. The derived classes below follow the
// same order.
DrRxClass* DrDbText::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbText", "DrDbEntity", make<DrDbText>, "TEXT")); }

DrGePoint3d DrDbText::position() const { assertReadEnabled(); return position_; }
Drft::ErrorStatus DrDbText::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }
DrGePoint3d DrDbText::alignmentPoint() const { assertReadEnabled(); return alignment_; }
Drft::ErrorStatus DrDbText::setAlignmentPoint(const DrGePoint3d& p) { return change(this, isFinite(p), alignment_, p); }
DrGeVector3d DrDbText::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbText::setNormal(const DrGeVector3d& n)
{
    DrGeVector3d unit;
    // unitNormal both judges n and writes the result into unit, so the field receives the unit
    // vector and not the caller's n.
    return change(this, drdb::unitNormal(n, unit), normal_, unit);
}
double DrDbText::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbText::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
double DrDbText::oblique() const { assertReadEnabled(); return oblique_; }
Drft::ErrorStatus DrDbText::setOblique(double a)
{
    // The angle is in radians and the limit of 85 degrees, about 1.4835, is itself allowed in
    // either direction. A slant of 1.5 (about 86 degrees) fails the test.
    return change(this, isFinite(a) && std::fabs(a) <= 85.0 * M_PI / 180.0, oblique_, a);
}
double DrDbText::rotation() const { assertReadEnabled(); return rotation_; }
Drft::ErrorStatus DrDbText::setRotation(double a) { return change(this, isFinite(a), rotation_, a); }
double DrDbText::height() const { assertReadEnabled(); return height_; }
Drft::ErrorStatus DrDbText::setHeight(double h) { return change(this, isFinite(h) && h > 0, height_, h); }
double DrDbText::widthFactor() const { assertReadEnabled(); return widthFactor_; }
Drft::ErrorStatus DrDbText::setWidthFactor(double f) { return change(this, isFinite(f) && f > 0, widthFactor_, f); }
bool DrDbText::isMirroredInX() const { assertReadEnabled(); return mirrorX_; }
Drft::ErrorStatus DrDbText::mirrorInX(bool m) { return change(this, true, mirrorX_, m); }
bool DrDbText::isMirroredInY() const { assertReadEnabled(); return mirrorY_; }
Drft::ErrorStatus DrDbText::mirrorInY(bool m) { return change(this, true, mirrorY_, m); }
DrDb::TextHorzMode DrDbText::horizontalMode() const { assertReadEnabled(); return horizontal_; }
Drft::ErrorStatus DrDbText::setHorizontalMode(DrDb::TextHorzMode m)
{
    // The range test relies on the enumerators lying in order between kTextLeft and kTextFit; a
    // mode numbered outside those ends would fail it. The vertical mode is tested the same way.
    return change(this, m >= DrDb::kTextLeft && m <= DrDb::kTextFit, horizontal_, m);
}
DrDb::TextVertMode DrDbText::verticalMode() const { assertReadEnabled(); return vertical_; }
Drft::ErrorStatus DrDbText::setVerticalMode(DrDb::TextVertMode m)
{
    return change(this, m >= DrDb::kTextBase && m <= DrDb::kTextTop, vertical_, m);
}
char* DrDbText::textString() const { return drutNewString(textStringConst()); }
// The pointer leads into text_ itself, so it holds only until the text is changed or the entity
// destroyed.
const char* DrDbText::textStringConst() const { assertReadEnabled(); return text_.c_str(); }
Drft::ErrorStatus DrDbText::setTextString(const char* text)
{
    // Null fails the test, but the third argument is built before change() runs, and a std::string
    // must not be made from a null pointer; hence the fallback to "". Empty text is accepted.
    return change(this, text != nullptr, text_, std::string(text ? text : ""));
}
DrDbObjectId DrDbText::textStyle() const { assertReadEnabled(); return style_; }
Drft::ErrorStatus DrDbText::setTextStyle(DrDbObjectId style)
{
    // An entity not yet in a database has no drawing to check against, so null is passed in its
    // place. A failed check returns before style_ is touched.
    if (Drft::ErrorStatus status = drdb::checkReference(isDatabaseResident() ? database() : nullptr, style,
                                                        DrDbTextStyleTableRecord::desc()))
        return status;
    return change(this, true, style_, style);
}

// Draws the given string with this entity's placement, which lets an attribute definition show its
// tag through the same code. The draw pointer is used without a test, so callers check it first.
void DrDbText::drawText(DrGiWorldDraw* draw, const char* text) const
{
    setTraitsOn(draw->subEntityTraits(), thickness_);
    DrGiTextStyle style;
    // A style that cannot be read leaves the drawing style's defaults; the entity's own
    // size, width and slant win over the record's.
    if (!style_.isNull())
        fromDrDbTextStyle(style, style_);
    // These three calls must stay after fromDrDbTextStyle, which fills the same style object and
    // could overwrite them.
    style.setTextSize(height_);
    style.setXScale(widthFactor_);
    style.setObliquingAngle(oblique_);
    // The rotation is measured in the entity's own plane, so the direction is built there and then
    // turned into world coordinates by the normal. A rotation of 90 degrees gives (0, 1, 0) before
    // the transform.
    DrGeVector3d direction(std::cos(rotation_), std::sin(rotation_), 0);
    direction.transformBy(drdb::ecsToWorld(normal_));
    draw->geometry().text(position_, normal_, direction, text, -1, false, style);
}

// Empty text or a null draw skips the drawing, and the answer is true either way.
bool DrDbText::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (draw && !text_.empty())
        drawText(draw, text_.c_str());
    return true;
}

void DrDbText::list() const
{
    DrDbEntity::list();
    // A null style id is listed as "?", without asking recordName for it.
    drdb::listText("Style", style_.isNull() ? "?" : drdb::recordName(style_));
    drdb::listPoint("start point", position_);
    drdb::listValue("height", height_);
    drdb::listText("text", text_);
    // Angles are kept in radians and listed in degrees: a stored pi/2 shows as 90.
    drdb::listValue("rotation angle", rotation_ * 180.0 / M_PI);
    drdb::listValue("width scale factor", widthFactor_);
    drdb::listValue("obliquing angle", oblique_ * 180.0 / M_PI);
}

// ---- attribute definitions ------------------------------------------------------------

DrDbAttributeDefinition::DrDbAttributeDefinition() = default;
// A tag that fails validTag is stored as empty, and worldDraw then draws nothing for the
// definition.
DrDbAttributeDefinition::DrDbAttributeDefinition(const DrGePoint3d& position, const char* text, const char* tag,
                                                 const char* prompt, DrDbObjectId style)
    : DrDbText(position, text, style), tag_(validTag(tag) ? tag : ""), prompt_(prompt ? prompt : "")
{
}
DrDbAttributeDefinition::~DrDbAttributeDefinition() = default;
DrRxClass* DrDbAttributeDefinition::isA() const { return desc(); }
DrRxClass* DrDbAttributeDefinition::desc()
{
    return (DrDbText::desc(), drrx::builtinClass("DrDbAttributeDefinition", "DrDbText", make<DrDbAttributeDefinition>, "ATTDEF"));
}
const char* DrDbAttributeDefinition::tagConst() const { assertReadEnabled(); return tag_.c_str(); }
Drft::ErrorStatus DrDbAttributeDefinition::setTag(const char* tag) { return change(this, validTag(tag), tag_, std::string(tag ? tag : "")); }
const char* DrDbAttributeDefinition::promptConst() const { assertReadEnabled(); return prompt_.c_str(); }
// A null prompt counts as an empty one and is accepted, unlike null text or a null tag.
Drft::ErrorStatus DrDbAttributeDefinition::setPrompt(const char* p) { return change(this, true, prompt_, std::string(p ? p : "")); }
bool DrDbAttributeDefinition::isInvisible() const { assertReadEnabled(); return invisible_; }
Drft::ErrorStatus DrDbAttributeDefinition::setInvisible(bool v) { return change(this, true, invisible_, v); }
bool DrDbAttributeDefinition::isConstant() const { assertReadEnabled(); return constant_; }
Drft::ErrorStatus DrDbAttributeDefinition::setConstant(bool v) { return change(this, true, constant_, v); }
bool DrDbAttributeDefinition::isVerifiable() const { assertReadEnabled(); return verify_; }
Drft::ErrorStatus DrDbAttributeDefinition::setVerifiable(bool v) { return change(this, true, verify_, v); }
bool DrDbAttributeDefinition::isPreset() const { assertReadEnabled(); return preset_; }
Drft::ErrorStatus DrDbAttributeDefinition::setPreset(bool v) { return change(this, true, preset_, v); }
std::uint16_t DrDbAttributeDefinition::fieldLength() const { assertReadEnabled(); return fieldLength_; }
Drft::ErrorStatus DrDbAttributeDefinition::setFieldLength(std::uint16_t v) { return change(this, true, fieldLength_, v); }

// Shows the tag in place of the text, so it calls drawText directly; DrDbText::worldDraw would
// draw text_. The invisible flag is not consulted here, as it is for an attribute.
bool DrDbAttributeDefinition::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (draw && !tag_.empty())
        drawText(draw, tag_.c_str());
    return true;
}

void DrDbAttributeDefinition::list() const
{
    DrDbText::list();
    drdb::listText("tag", tag_);
    drdb::listText("prompt", prompt_);
    // Starting from a std::string makes each + join text, since two character pointers cannot be
    // added. Invisible and verify together give "invisible verify ", and no flags give an empty
    // string.
    drdb::listText("flags", std::string(invisible_ ? "invisible " : "") + (constant_ ? "constant " : "") +
                                (verify_ ? "verify " : "") + (preset_ ? "preset" : ""));
}

// ---- attributes -----------------------------------------------------------------------

DrDbAttribute::DrDbAttribute() = default;
DrDbAttribute::DrDbAttribute(const DrGePoint3d& position, const char* text, const char* tag, DrDbObjectId style)
    : DrDbText(position, text, style), tag_(validTag(tag) ? tag : "")
{
}
DrDbAttribute::~DrDbAttribute() = default;
DrRxClass* DrDbAttribute::isA() const { return desc(); }
DrRxClass* DrDbAttribute::desc() { return (DrDbText::desc(), drrx::builtinClass("DrDbAttribute", "DrDbText", make<DrDbAttribute>, "ATTRIB")); }
const char* DrDbAttribute::tagConst() const { assertReadEnabled(); return tag_.c_str(); }
Drft::ErrorStatus DrDbAttribute::setTag(const char* tag) { return change(this, validTag(tag), tag_, std::string(tag ? tag : "")); }
bool DrDbAttribute::isInvisible() const { assertReadEnabled(); return invisible_; }
Drft::ErrorStatus DrDbAttribute::setInvisible(bool v) { return change(this, true, invisible_, v); }
bool DrDbAttribute::isConstant() const { assertReadEnabled(); return constant_; }
std::uint16_t DrDbAttribute::fieldLength() const { assertReadEnabled(); return fieldLength_; }
Drft::ErrorStatus DrDbAttribute::setFieldLength(std::uint16_t v) { return change(this, true, fieldLength_, v); }

// An invisible attribute stops here; otherwise the base draws the attribute's text, not its tag,
// and deals with a null draw.
bool DrDbAttribute::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!invisible_)
        return DrDbText::worldDraw(draw);
    return true;
}

void DrDbAttribute::list() const
{
    DrDbText::list();
    drdb::listText("tag", tag_);
    // The flags line appears only for an invisible attribute, whereas a definition lists its flags
    // line even when none is set.
    if (invisible_)
        drdb::listText("flags", "invisible");
}
