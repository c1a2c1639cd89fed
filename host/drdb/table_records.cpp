/*
 * Implements further symbol table records (dimension styles, applications, coordinate systems,
 * views, viewports), their tables, and multiline styles, which live in a dictionary instead of a
 * table. Setters test the value first, then assert write access, then change the field. Filing out
 * and filing in must name the same fields in the same order, since the drawing stream carries no
 * field names; filing in reads to locals and takes them over only when the filer still reports
 * success. At the end, a new drawing gets its empty tables and standard records from these same
 * classes.
 */
#include "host/drdb/table_records.h"

#include <algorithm>
#include <cmath>

#include "host/drdb/database_p.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drdb/rx_builtin_p.h"

// The key under which buildMoreTables files the dictionary of multiline styles in the named
// objects dictionary.
const char* const kDrDbMlineStyleDictionary = "DR_MLINESTYLE";
const char* const kDrDbActiveViewport = "*ACTIVE";

using drdb::isFinite;
using drdb::make;

namespace {

// Sets a field after asserting write access, when the value passes the test.
template <typename T>
Drft::ErrorStatus setIf(DrDbObject* object, bool valid, T& field, const T& value)
{
    // The test comes before the write assertion, so a refused value returns without touching the
    // object. The field and the value must have the same type, as both deduce T.
    if (!valid)
        return Drft::eInvalidInput;
    object->assertWriteEnabled(true, true);
    field = value;
    return Drft::eOk;
}

}  // namespace

// ---- dimension styles -----------------------------------------------------------------

DrDbDimStyleTableRecord::DrDbDimStyleTableRecord() = default;
DrDbDimStyleTableRecord::~DrDbDimStyleTableRecord() = default;
DrRxClass* DrDbDimStyleTableRecord::isA() const { return desc(); }
DrRxClass* DrDbDimStyleTableRecord::desc()
{
    // The comma operator runs the parent's desc() first, so the parent is in the class dictionary
    // before this class names it as its parent. The other desc() methods here follow the same
    // pattern.
    return (DrDbSymbolTableRecord::desc(), drrx::builtinClass("DrDbDimStyleTableRecord", "DrDbSymbolTableRecord", make<DrDbDimStyleTableRecord>, "DIMSTYLE"));
}
double DrDbDimStyleTableRecord::dimscale() const { assertReadEnabled(); return scale_; }
// A scale of 0 is accepted, as is an arrow size of 0 below, while the text height must be greater
// than 0.
Drft::ErrorStatus DrDbDimStyleTableRecord::setDimscale(double v) { return setIf(this, isFinite(v) && v >= 0, scale_, v); }
double DrDbDimStyleTableRecord::dimtxt() const { assertReadEnabled(); return text_; }
Drft::ErrorStatus DrDbDimStyleTableRecord::setDimtxt(double v) { return setIf(this, isFinite(v) && v > 0, text_, v); }
double DrDbDimStyleTableRecord::dimasz() const { assertReadEnabled(); return arrow_; }
Drft::ErrorStatus DrDbDimStyleTableRecord::setDimasz(double v) { return setIf(this, isFinite(v) && v >= 0, arrow_, v); }
int DrDbDimStyleTableRecord::dimdec() const { assertReadEnabled(); return decimals_; }
// The range 0 to 8 also means the value fits the 16-bit integer that dwgOutFields writes.
Drft::ErrorStatus DrDbDimStyleTableRecord::setDimdec(int v) { return setIf(this, v >= 0 && v <= 8, decimals_, v); }
DrDbObjectId DrDbDimStyleTableRecord::dimtxsty() const { assertReadEnabled(); return textStyle_; }
Drft::ErrorStatus DrDbDimStyleTableRecord::setDimtxsty(DrDbObjectId style)
{
    // The style has to pass as a text style record before anything changes, and any other status
    // is handed back as it is. A record not yet in a drawing passes null, as it has no drawing to
    // check the id against.
    if (Drft::ErrorStatus status = drdb::checkReference(isDatabaseResident() ? database() : nullptr, style,
                                                        DrDbTextStyleTableRecord::desc()))
        return status;
    return setIf(this, true, textStyle_, style);
}

Drft::ErrorStatus DrDbDimStyleTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    // The order is the format: scale, text height, arrow size, decimals, text style. A field added
    // here needs its read at the same place in dwgInFields, or each later value is read from the
    // wrong position.
    filer->writeDouble(scale_);
    filer->writeDouble(text_);
    filer->writeDouble(arrow_);
    filer->writeInt16(std::int16_t(decimals_));
    filer->writeHardPointerId(textStyle_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbDimStyleTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    double scale = 0, text = 0, arrow = 0;
    std::int16_t decimals = 0;
    DrDbObjectId style;
    filer->readDouble(&scale);
    filer->readDouble(&text);
    filer->readDouble(&arrow);
    filer->readInt16(&decimals);
    filer->readHardPointerId(&style);
    // The status is looked at once, after the last read. If any read failed, all five fields keep
    // their former values, though the base class has already taken its own.
    if (filer->filerStatus() == Drft::eOk)
        scale_ = scale, text_ = text, arrow_ = arrow, decimals_ = decimals, textStyle_ = style;
    return filer->filerStatus();
}

// ---- applications ---------------------------------------------------------------------

DrDbRegAppTableRecord::DrDbRegAppTableRecord() = default;
DrDbRegAppTableRecord::~DrDbRegAppTableRecord() = default;
DrRxClass* DrDbRegAppTableRecord::isA() const { return desc(); }
DrRxClass* DrDbRegAppTableRecord::desc()
{
    // A registered application adds no fields to the base record: its name is all it holds, so it
    // has no filing methods of its own.
    return (DrDbSymbolTableRecord::desc(), drrx::builtinClass("DrDbRegAppTableRecord", "DrDbSymbolTableRecord", make<DrDbRegAppTableRecord>, "APPID"));
}

// ---- user coordinate systems ----------------------------------------------------------

DrDbUCSTableRecord::DrDbUCSTableRecord() = default;
DrDbUCSTableRecord::~DrDbUCSTableRecord() = default;
DrRxClass* DrDbUCSTableRecord::isA() const { return desc(); }
DrRxClass* DrDbUCSTableRecord::desc()
{
    return (DrDbSymbolTableRecord::desc(), drrx::builtinClass("DrDbUCSTableRecord", "DrDbSymbolTableRecord", make<DrDbUCSTableRecord>, "UCS"));
}
DrGePoint3d DrDbUCSTableRecord::origin() const { assertReadEnabled(); return origin_; }
Drft::ErrorStatus DrDbUCSTableRecord::setOrigin(const DrGePoint3d& p) { return setIf(this, isFinite(p), origin_, p); }
DrGeVector3d DrDbUCSTableRecord::xAxis() const { assertReadEnabled(); return xAxis_; }
DrGeVector3d DrDbUCSTableRecord::yAxis() const { assertReadEnabled(); return yAxis_; }
Drft::ErrorStatus DrDbUCSTableRecord::setAxes(const DrGeVector3d& x, const DrGeVector3d& y)
{
    const double tol = 1e-9;
    // Both axes must be of unit length and at right angles, each within 1e-9. With x = (1,0,0), y
    // = (0,1,0) passes; y = (0.6,0.8,0) has length 1 but a dot product of 0.6 and is refused.
    if (!isFinite(x) || !isFinite(y) || std::fabs(x.length() - 1) > tol || std::fabs(y.length() - 1) > tol ||
        std::fabs(x.dotProduct(y)) > tol)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    // The axes are set as a pair because the right angle is a rule between the two; setting one
    // alone could break it.
    xAxis_ = x, yAxis_ = y;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbUCSTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    filer->writePoint3d(origin_);
    filer->writeVector3d(xAxis_);
    filer->writeVector3d(yAxis_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbUCSTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    DrGePoint3d origin;
    DrGeVector3d x, y;
    filer->readPoint3d(&origin);
    filer->readVector3d(&x);
    filer->readVector3d(&y);
    // The origin and both axes change together or not at all, so a stream that ends early cannot
    // leave a new origin with the old axes.
    if (filer->filerStatus() == Drft::eOk)
        origin_ = origin, xAxis_ = x, yAxis_ = y;
    return filer->filerStatus();
}

// ---- views and viewports --------------------------------------------------------------

DrDbAbstractViewTableRecord::DrDbAbstractViewTableRecord() = default;
DrDbAbstractViewTableRecord::~DrDbAbstractViewTableRecord() = default;
DrRxClass* DrDbAbstractViewTableRecord::isA() const { return desc(); }
DrRxClass* DrDbAbstractViewTableRecord::desc()
{
    // No constructor and no exchange name are passed, unlike for the derived view and viewport
    // records: this class only serves as their shared base.
    return (DrDbSymbolTableRecord::desc(), drrx::builtinClass("DrDbAbstractViewTableRecord", "DrDbSymbolTableRecord"));
}
DrGePoint2d DrDbAbstractViewTableRecord::centerPoint() const { assertReadEnabled(); return center_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setCenterPoint(const DrGePoint2d& p) { return setIf(this, isFinite(p), center_, p); }
double DrDbAbstractViewTableRecord::height() const { assertReadEnabled(); return height_; }
// Height and width must be above 0, so a view cannot be set to an empty area.
Drft::ErrorStatus DrDbAbstractViewTableRecord::setHeight(double v) { return setIf(this, isFinite(v) && v > 0, height_, v); }
double DrDbAbstractViewTableRecord::width() const { assertReadEnabled(); return width_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setWidth(double v) { return setIf(this, isFinite(v) && v > 0, width_, v); }
DrGePoint3d DrDbAbstractViewTableRecord::target() const { assertReadEnabled(); return target_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setTarget(const DrGePoint3d& p) { return setIf(this, isFinite(p), target_, p); }
DrGeVector3d DrDbAbstractViewTableRecord::viewDirection() const { assertReadEnabled(); return direction_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setViewDirection(const DrGeVector3d& v)
{
    // A vector of length 1e-12 or less gives no usable direction and is refused. The vector is
    // stored as given, not scaled to unit length: (0,0,5) stays (0,0,5).
    return setIf(this, isFinite(v) && v.length() > 1e-12, direction_, v);
}
double DrDbAbstractViewTableRecord::viewTwist() const { assertReadEnabled(); return twist_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setViewTwist(double v) { return setIf(this, isFinite(v), twist_, v); }
double DrDbAbstractViewTableRecord::lensLength() const { assertReadEnabled(); return lens_; }
Drft::ErrorStatus DrDbAbstractViewTableRecord::setLensLength(double v) { return setIf(this, isFinite(v) && v > 0, lens_, v); }

Drft::ErrorStatus DrDbAbstractViewTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    // Seven fields follow the base record's. The viewport record calls this method first and
    // appends its own fields, so a change here also moves where those begin in its stream.
    filer->writePoint2d(center_);
    filer->writeDouble(height_);
    filer->writeDouble(width_);
    filer->writePoint3d(target_);
    filer->writeVector3d(direction_);
    filer->writeDouble(twist_);
    filer->writeDouble(lens_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbAbstractViewTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    DrGePoint2d center;
    double height = 0, width = 0, twist = 0, lens = 0;
    DrGePoint3d target;
    DrGeVector3d direction;
    filer->readPoint2d(&center);
    filer->readDouble(&height);
    filer->readDouble(&width);
    filer->readPoint3d(&target);
    filer->readVector3d(&direction);
    filer->readDouble(&twist);
    filer->readDouble(&lens);
    // The locals replace the whole view in one step; after a failed read the former centre, size,
    // target, direction, twist and lens all remain.
    if (filer->filerStatus() == Drft::eOk)
        center_ = center, height_ = height, width_ = width, target_ = target, direction_ = direction,
        twist_ = twist, lens_ = lens;
    return filer->filerStatus();
}

DrDbViewTableRecord::DrDbViewTableRecord() = default;
DrDbViewTableRecord::~DrDbViewTableRecord() = default;
DrRxClass* DrDbViewTableRecord::isA() const { return desc(); }
DrRxClass* DrDbViewTableRecord::desc()
{
    return (DrDbAbstractViewTableRecord::desc(), drrx::builtinClass("DrDbViewTableRecord", "DrDbAbstractViewTableRecord", make<DrDbViewTableRecord>, "VIEW"));
}

DrDbViewportTableRecord::DrDbViewportTableRecord() = default;
DrDbViewportTableRecord::~DrDbViewportTableRecord() = default;
DrRxClass* DrDbViewportTableRecord::isA() const { return desc(); }
DrRxClass* DrDbViewportTableRecord::desc()
{
    return (DrDbAbstractViewTableRecord::desc(), drrx::builtinClass("DrDbViewportTableRecord", "DrDbAbstractViewTableRecord", make<DrDbViewportTableRecord>,
                              "VPORT"));
}
DrGePoint2d DrDbViewportTableRecord::lowerLeftCorner() const { assertReadEnabled(); return lowerLeft_; }
DrGePoint2d DrDbViewportTableRecord::upperRightCorner() const { assertReadEnabled(); return upperRight_; }
Drft::ErrorStatus DrDbViewportTableRecord::setCorners(const DrGePoint2d& ll, const DrGePoint2d& ur)
{
    // Corners are fractions of the display, 0 to 1 each way. A NaN fails these comparisons, so no
    // separate finiteness test is needed.
    auto inUnit = [](const DrGePoint2d& p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
    // Lower left must be strictly less on both axes: (0,0) with (1,1) passes, while (0.5,0) with
    // (0.5,1) has no width and is refused.
    if (!inUnit(ll) || !inUnit(ur) || !(ll.x < ur.x) || !(ll.y < ur.y))
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    lowerLeft_ = ll, upperRight_ = ur;
    return Drft::eOk;
}
bool DrDbViewportTableRecord::isLayerFrozenInViewport(DrDbObjectId layer) const
{
    assertReadEnabled();
    return std::find(frozen_.begin(), frozen_.end(), layer) != frozen_.end();
}
Drft::ErrorStatus DrDbViewportTableRecord::freezeLayersInViewport(const std::vector<DrDbObjectId>& layers)
{
    // All ids are checked before any is added, so one bad layer in the list leaves the frozen set
    // as it was.
    for (DrDbObjectId layer : layers)
        if (Drft::ErrorStatus status = drdb::checkReference(isDatabaseResident() ? database() : nullptr, layer,
                                                            DrDbLayerTableRecord::desc()))
            return status;
    assertWriteEnabled(true, true);
    // Layers already in the list are skipped, which keeps every id added here single: {A} with a
    // request for A, B, B becomes {A, B}.
    for (DrDbObjectId layer : layers)
        if (std::find(frozen_.begin(), frozen_.end(), layer) == frozen_.end())
            frozen_.push_back(layer);
    return Drft::eOk;
}
Drft::ErrorStatus DrDbViewportTableRecord::thawLayersInViewport(const std::vector<DrDbObjectId>& layers)
{
    assertWriteEnabled(true, true);
    // remove() moves the kept ids forward and erase() cuts off the tail. A layer that is not
    // frozen matches nothing and is no error.
    for (DrDbObjectId layer : layers)
        frozen_.erase(std::remove(frozen_.begin(), frozen_.end(), layer), frozen_.end());
    return Drft::eOk;
}

Drft::ErrorStatus DrDbViewportTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbAbstractViewTableRecord::dwgOutFields(filer))
        return status;
    filer->writePoint2d(lowerLeft_);
    filer->writePoint2d(upperRight_);
    // The count goes ahead of the ids because the reader needs it to know how many to take.
    filer->writeUInt32(std::uint32_t(frozen_.size()));
    for (DrDbObjectId layer : frozen_)
        filer->writeSoftPointerId(layer);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbViewportTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbAbstractViewTableRecord::dwgInFields(filer))
        return status;
    DrGePoint2d ll, ur;
    std::uint32_t count = 0;
    std::vector<DrDbObjectId> frozen;
    filer->readPoint2d(&ll);
    filer->readPoint2d(&ur);
    filer->readUInt32(&count);
    // Each id takes an item: a count the stream cannot back stops at the stream's end.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        DrDbObjectId layer;
        if (filer->readSoftPointerId(&layer) == Drft::eOk)
            frozen.push_back(layer);
    }
    // The list read replaces the old one instead of being merged with it. If the count says 3 and
    // only two ids can be read, the status is no longer eOk and the corners and the old list stay.
    if (filer->filerStatus() == Drft::eOk)
        lowerLeft_ = ll, upperRight_ = ur, frozen_ = std::move(frozen);
    return filer->filerStatus();
}

// Defines the class methods of one table. #Table turns the argument into the registered name, so
// that name matches the C++ class. recordClass() ties the table to the kind of record it takes, so
// each pair below must name the right record.
#define DR_TABLE(Table, Record)                                                             \
    DrRxClass* Table::isA() const { return desc(); }                                        \
    DrRxClass* Table::desc() { return (DrDbSymbolTable::desc(), drrx::builtinClass(#Table, "DrDbSymbolTable", make<Table>, "TABLE")); } \
    const DrRxClass* Table::recordClass() const { return Record::desc(); }
DR_TABLE(DrDbDimStyleTable, DrDbDimStyleTableRecord)
DR_TABLE(DrDbRegAppTable, DrDbRegAppTableRecord)
DR_TABLE(DrDbUCSTable, DrDbUCSTableRecord)
DR_TABLE(DrDbViewTable, DrDbViewTableRecord)
DR_TABLE(DrDbViewportTable, DrDbViewportTableRecord)
#undef DR_TABLE

// ---- multiline styles -----------------------------------------------------------------

DrDbMlineStyle::DrDbMlineStyle() = default;
DrDbMlineStyle::~DrDbMlineStyle() = default;
DrRxClass* DrDbMlineStyle::isA() const { return desc(); }
DrRxClass* DrDbMlineStyle::desc()
{
    return (DrDbObject::desc(), drrx::builtinClass("DrDbMlineStyle", "DrDbObject", make<DrDbMlineStyle>, "MLINESTYLE"));
}
const char* DrDbMlineStyle::name() const { assertReadEnabled(); return name_.c_str(); }
Drft::ErrorStatus DrDbMlineStyle::setName(const char* name)
{
    // The argument is built before setIf makes its test, so a null name has to be turned into an
    // empty string here; constructing std::string from null is undefined. The null or empty name
    // is then refused by the test.
    return setIf(this, name && *name, name_, std::string(name ? name : ""));
}
const char* DrDbMlineStyle::description() const { assertReadEnabled(); return description_.c_str(); }
Drft::ErrorStatus DrDbMlineStyle::setDescription(const char* text)
{
    // Null is accepted and stored as an empty description.
    return setIf(this, true, description_, std::string(text ? text : ""));
}
int DrDbMlineStyle::numElements() const { assertReadEnabled(); return int(elements_.size()); }

Drft::ErrorStatus DrDbMlineStyle::addElement(int& index, double offset, const DrCmColor& color, DrDbObjectId linetype)
{
    // At most 16 elements are held, the same limit dwgInFields puts on the count it reads.
    if (!isFinite(offset) || elements_.size() >= 16)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    // Elements are kept from the largest offset to the smallest, so the new one goes before the
    // first smaller offset. Adding 0 to {0.5, -0.5} gives index 1; adding a second 0.5 also gives
    // index 1, after its equal.
    auto at = std::find_if(elements_.begin(), elements_.end(), [&](const Element& e) { return e.offset < offset; });
    // The index is taken before the insertion, which can invalidate the iterator. It is the
    // caller's handle to the element only until another is added ahead of it or removed.
    index = int(at - elements_.begin());
    elements_.insert(at, {offset, color, linetype});
    return Drft::eOk;
}

Drft::ErrorStatus DrDbMlineStyle::getElementAt(int index, double& offset, DrCmColor& color,
                                               DrDbObjectId& linetype) const
{
    assertReadEnabled();
    // A bad index returns before the output arguments are written, so the caller's values are
    // unchanged.
    if (index < 0 || index >= int(elements_.size()))
        return Drft::eInvalidInput;
    const Element& e = elements_[size_t(index)];
    offset = e.offset, color = e.color, linetype = e.linetype;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbMlineStyle::removeElementAt(int index)
{
    if (index < 0 || index >= numElements())
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    // The elements after this one move down by one index, so a caller removing several should go
    // from the highest index to the lowest.
    elements_.erase(elements_.begin() + index);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbMlineStyle::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeString(name_.c_str());
    filer->writeString(description_.c_str());
    // The limit of 16 lets the count fit in one byte.
    filer->writeUInt8(std::uint8_t(elements_.size()));
    for (const Element& e : elements_) {
        filer->writeDouble(e.offset);
        filer->writeUInt32(e.color.color());
        filer->writeHardPointerId(e.linetype);
    }
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbMlineStyle::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    char* name = nullptr;
    char* description = nullptr;
    std::uint8_t count = 0;
    filer->readString(&name);
    filer->readString(&description);
    filer->readUInt8(&count);
    // Too large a count marks the filer as failed, which both keeps the loop below from starting
    // and stops the fields from being replaced.
    if (count > 16)
        filer->setFilerStatus(Drft::eFilerError);
    std::vector<Element> elements;
    for (std::uint8_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        Element e{};
        std::uint32_t word = 0;
        filer->readDouble(&e.offset);
        filer->readUInt32(&word);
        filer->readHardPointerId(&e.linetype);
        // The word is only interpreted after a good read. One that is no valid colour fails the
        // whole record, instead of leaving the element with a different colour.
        if (filer->filerStatus() == Drft::eOk && e.color.setColor(word) != Drft::eOk)
            filer->setFilerStatus(Drft::eFilerError);
        elements.push_back(e);
    }
    if (filer->filerStatus() == Drft::eOk) {
        name_ = name ? name : "";
        description_ = description ? description : "";
        elements_ = std::move(elements);
    }
    // The strings read belong to this method and have been copied by now, so they are released on
    // success and on failure alike. An early return added above would have to release them too.
    drutDelString(name);
    drutDelString(description);
    return filer->filerStatus();
}

// The exchange text: name 2, description 3, the element count 71, then per element its
// offset 49, colour 420 (the colour's word) and linetype 347.
Drft::ErrorStatus DrDbMlineStyle::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbMlineStyle");
    filer->writeString(2, name_.c_str());
    filer->writeString(3, description_.c_str());
    // The count must come before the elements: dxfInFields takes an offset only while it holds
    // fewer elements than the count it has read.
    filer->writeInt16(71, std::int16_t(elements_.size()));
    for (const Element& e : elements_) {
        filer->writeDouble(49, e.offset);
        // The colour word is unsigned but the item is signed. The cast keeps the bits, so hex
        // c1000000 is written as -1056964608, and the opposite cast on reading restores it.
        filer->writeInt32(420, std::int32_t(e.color.color()));
        filer->writeObjectId(347, e.linetype);
    }
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbMlineStyle::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    // Without this class's marker there is nothing of its own to read, and the fields stay as they
    // are.
    if (!filer->atSubclassData("DrDbMlineStyle"))
        return filer->filerStatus();
    resbuf item{};
    int count = 0;
    std::vector<Element> elements;
    // An element starts at its offset; its colour and linetype follow.
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        if (item.restype == 2) {
            name_ = item.resval.rstring ? item.resval.rstring : "";
        } else if (item.restype == 3) {
            description_ = item.resval.rstring ? item.resval.rstring : "";
        } else if (item.restype == 71) {
            count = item.resval.rint;
        } else if (item.restype == 49 && int(elements.size()) < count && std::isfinite(item.resval.rreal)) {
            // The element starts with a default colour and a default id, which remain if no 420 or
            // 347 follows. Those two codes apply to the last element started.
            elements.push_back({item.resval.rreal, DrCmColor(), DrDbObjectId()});
        } else if (item.restype == 420 && !elements.empty()) {
            if (elements.back().color.setColor(std::uint32_t(item.resval.rlong)) != Drft::eOk)
                return filer->setError(Drft::eFilerError, "a multiline element's colour %08x",
                                       unsigned(item.resval.rlong));
        } else if (item.restype == 347 && !elements.empty()) {
            elements.back().linetype = DrDbObjectId(static_cast<std::uint32_t>(item.resval.rlname[0]));
        } else {
            // An item that does not fit belongs to whoever reads next, so it is put back. With a
            // count of 2, a third 49 ends the loop this way, as does a 420 before the first 49.
            filer->pushBackItem();
            break;
        }
    }
    // The count and the elements found must agree: a count of 3 with only two offsets is an error,
    // and the old elements are kept. A text with neither a count nor offsets gives 0 and 0, and
    // leaves an empty list.
    if (count < 0 || count > 16 || int(elements.size()) != count)
        return filer->setError(Drft::eFilerError, "%d elements of a multiline style", count);
    elements_ = std::move(elements);
    return filer->filerStatus();
}

// ---- the new drawing's records --------------------------------------------------------

namespace {

DrDbObjectId addTable(DrDbDatabase* db, DrDbObject* table)
{
    DrDbObjectId id;
    db->addDrDbObject(id, table);
    // The caller keeps only the id. The table is closed here so that addStandardRecord can open it
    // for write later.
    table->close();
    return id;
}

template <typename Table, typename Record>
void addStandardRecord(DrDbDatabase* db, DrDbObjectId tableId, const char* name)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, tableId, DrDb::kForWrite) != Drft::eOk)
        return;
    auto* record = new Record;
    // The name has to be set before add(), which refuses a record without one.
    record->setName(name);
    // Once added, the record belongs to the drawing and is only closed. If add() refuses it,
    // nobody else owns it and it is deleted here. The cast relies on tableId being the id of a
    // table of type Table.
    if (static_cast<Table*>(object)->add(record) == Drft::eOk)
        record->close();
    else
        delete record;
    object->close();
    (void)db;
}

}  // namespace

void DrDbDatabase::buildMoreTables()
{
    // All the tables are made before the standard records, which are added through the ids stored
    // here.
    dimStyleTable_ = addTable(this, new DrDbDimStyleTable);
    regAppTable_ = addTable(this, new DrDbRegAppTable);
    ucsTable_ = addTable(this, new DrDbUCSTable);
    viewTable_ = addTable(this, new DrDbViewTable);
    viewportTable_ = addTable(this, new DrDbViewportTable);
    addStandardRecord<DrDbDimStyleTable, DrDbDimStyleTableRecord>(this, dimStyleTable_, "Standard");
    addStandardRecord<DrDbRegAppTable, DrDbRegAppTableRecord>(this, regAppTable_, "DRFT");
    addStandardRecord<DrDbViewportTable, DrDbViewportTableRecord>(this, viewportTable_, kDrDbActiveViewport);

    // Multiline styles: a dictionary of their own with the standard style, two lines half a
    // unit either side of the centre that show the multiline's own colour and linetype.
    auto* styles = new DrDbDictionary;
    DrDbDictionary* named = nullptr;
    // Until setAt() takes it, the new dictionary is owned here, so both failure paths delete it.
    // The tables made above stay in place; only the multiline styles are then left out.
    if (getNamedObjectsDictionary(named, DrDb::kForWrite) != Drft::eOk) {
        delete styles;
        return;
    }
    if (named->setAt(kDrDbMlineStyleDictionary, styles, mlineStyleDictionary_) != Drft::eOk) {
        delete styles;
        named->close();
        return;
    }
    // The named objects dictionary is no longer needed, but styles stays open until the standard
    // style has been put into it.
    named->close();
    auto* standard = new DrDbMlineStyle;
    standard->setName("Standard");
    int index = 0;
    DrCmColor byBlock;
    byBlock.setByBlock();
    // The drawing's byBlock_ linetype id must already be set when this method runs. The two calls
    // give indexes 0 and 1, as the larger offset sorts first; the index itself is not used.
    standard->addElement(index, 0.5, byBlock, byBlock_);
    standard->addElement(index, -0.5, byBlock, byBlock_);
    if (styles->setAt("Standard", standard, standardMlineStyle_) == Drft::eOk)
        standard->close();
    else
        delete standard;
    styles->close();
}
