// Filing on the drawing filer: texts, lists, segments, curves, entity properties, text and
// attribute entities. The orders are stored drawing data and must not change.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/drge_io.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drdb/text.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "hostext/framework/vexi/filing_p.h"

#include <cstdint>
#include <limits>

namespace {

// Writes lists, texts, curves and entity fields to a drawing filer and reads them back. The calls
// pass no field names or codes, so each reader repeats the order and widths of its writer, and a
// change on one side needs the same change on the other. Lists are a 32-bit count followed by the
// elements, and curves are a kind byte followed by the fields of that kind. An attribute is filed
// as its text part and then its own fields, and the text part in turn begins with the entity
// properties. Readers that return nothing stop at a failed read and keep what they had stored by
// then.
template <class T, class Write>
void writeList(DrDbDwgFiler* filer, const DrArray<T>& list, Write write)
{
    filer->writeUInt32(std::uint32_t(list.length()));
    // What each write returns is dropped, so a failed write does not stop the loop. A caller that
    // cares has to ask the filer for its status afterwards.
    for (int i = 0; i < list.length(); ++i)
        write(list[i]);
}

// The stored count is outside input: it bounds the loop but never sizes the list, so a
// damaged count ends at the first failed read instead of asking for 4 G elements.
template <class T, class Read>
void readList(DrDbDwgFiler* filer, DrArray<T>& list, Read read)
{
    // The list is emptied before the count is read, so even a failed count leaves it empty rather
    // than holding its old elements.
    list.removeAll();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Drft::eOk)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        T value{};
        // Elements read before a failure stay in the list: a stored count of 5 whose third element
        // fails gives a list of 2.
        if (read(&value) != Drft::eOk)
            return;
        list.append(value);
    }
}

// Serves hard and soft pointers with one loop: the member pointer picks the filer call that reads
// each id. As in readList, the count only bounds the loop.
void readIds(DrDbDwgFiler* filer, DrArray<DrDbObjectId>& ids, bool skipNull,
             Drft::ErrorStatus (DrDbDwgFiler::*read)(DrDbObjectId*))
{
    ids.removeAll();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Drft::eOk)
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        DrDbObjectId id;
        if ((filer->*read)(&id) != Drft::eOk)
            return;
        // A null id is dropped only after it has been read, so the filer still stands at the next
        // element. The result can be shorter than the stored count: 4 ids with one null among them
        // give 3, and the later ones move down an index. A list matched by index with another one
        // must therefore be read without skipNull.
        if (!skipNull || !id.isNull())
            ids.append(id);
    }
}

using hostext::Plane;
using hostext::Space;
using hostext::reuseOrReplace;

// One body serves plane and space curves: D supplies the curve classes, the values for isKindOf
// and the number of the first kind.
template <class D>
Drft::ErrorStatus writeCurve(DrDbDwgFiler* filer, const typename D::Curve* curve)
{
    // A null curve and a curve of another class are both refused before a byte is written. The
    // filer's status is not set for them, so only the returned value tells the caller.
    if (!curve)
        return Drft::eInvalidInput;
    // The kind byte counts up from kFirstKind: segment +0, arc +1, ellipse +2. These offsets are
    // stored and have to match the cases in readCurve.
    if (curve->isKindOf(D::kSegment)) {
        filer->writeUInt8(D::kFirstKind);
        DrGeDwgIO::outFields(filer, static_cast<const typename D::Segment&>(*curve));
    } else if (curve->isKindOf(D::kArc)) {
        filer->writeUInt8(D::kFirstKind + 1);
        DrGeDwgIO::outFields(filer, static_cast<const typename D::Arc&>(*curve));
    } else if (curve->isKindOf(D::kEllipse)) {
        filer->writeUInt8(D::kFirstKind + 2);
        DrGeDwgIO::outFields(filer, static_cast<const typename D::Ellipse&>(*curve));
    } else {
        return Drft::eInvalidInput;
    }
    return filer->filerStatus();
}

// The caller's curve is not touched until the kind byte has been read and recognised, so a failed
// read or an unknown kind leaves it as it was.
template <class D>
Drft::ErrorStatus readCurve(DrDbDwgFiler* filer, typename D::Curve*& curve)
{
    std::uint8_t kind = 0;
    if (filer->readUInt8(&kind) != Drft::eOk)
        return filer->filerStatus();
    // A byte below kFirstKind or more than 2 above it matches no case and is refused by the
    // default.
    switch (kind - D::kFirstKind) {
    case 0: DrGeDwgIO::inFields(filer, reuseOrReplace<typename D::Segment>(curve, D::kSegment)); break;
    case 1: DrGeDwgIO::inFields(filer, reuseOrReplace<typename D::Arc>(curve, D::kArc)); break;
    case 2: DrGeDwgIO::inFields(filer, reuseOrReplace<typename D::Ellipse>(curve, D::kEllipse)); break;
    default: return Drft::eInvalidInput;
    }
    return filer->filerStatus();
}

}  // namespace

void Vexi::dwgWriteItem(DrDbDwgFiler* filer, const VexiRmCString& text) { filer->writeString(text); }

void Vexi::dwgReadItem(DrDbDwgFiler* filer, VexiRmCString& text)
{
    // The filer hands over a string that this method has to release, which it does once text has
    // taken the characters. After a failed read there is nothing to release and text keeps its old
    // value.
    char* read = nullptr;
    if (filer->readString(&read) != Drft::eOk)
        return;
    text = read;
    drutDelString(read);
}

// An int is filed as a flag, not as a number: 5 is written as true and comes back as 1. Numbers
// that must survive need another call, such as dwgWriteInt16Array.
void Vexi::dwgWriteItem(DrDbDwgFiler* filer, int value) { filer->writeBool(value != 0); }

void Vexi::dwgReadItem(DrDbDwgFiler* filer, int& value)
{
    bool read = false;
    // A failed read leaves the caller's value as it was, so a default set beforehand survives.
    if (filer->readBool(&read) == Drft::eOk)
        value = read;
}

void Vexi::dwgWriteItem(DrDbDwgFiler* filer, const DrArray<double>& values)
{
    writeList(filer, values, [filer](double v) { return filer->writeDouble(v); });
}

void Vexi::dwgReadItem(DrDbDwgFiler* filer, DrArray<double>& values)
{
    readList(filer, values, [filer](double* v) { return filer->readDouble(v); });
}

void Vexi::dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGePoint2d>& points)
{
    writeList(filer, points, [filer](const DrGePoint2d& p) { return filer->writePoint2d(p); });
}

void Vexi::dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGePoint2d>& points)
{
    readList(filer, points, [filer](DrGePoint2d* p) { return filer->readPoint2d(p); });
}

void Vexi::dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGeVector2d>& vectors)
{
    writeList(filer, vectors, [filer](const DrGeVector2d& v) { return filer->writeVector2d(v); });
}

void Vexi::dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGeVector2d>& vectors)
{
    readList(filer, vectors, [filer](DrGeVector2d* v) { return filer->readVector2d(v); });
}

void Vexi::dwgWriteItem(DrDbDwgFiler* filer, const DrArray<DrGePoint3d>& points)
{
    writeList(filer, points, [filer](const DrGePoint3d& p) { return filer->writePoint3d(p); });
}

void Vexi::dwgReadItem(DrDbDwgFiler* filer, DrArray<DrGePoint3d>& points)
{
    readList(filer, points, [filer](DrGePoint3d* p) { return filer->readPoint3d(p); });
}

// A value the stored width cannot hold would come back as another number: the list is
// refused as a whole, before anything is written.
void Vexi::dwgWriteInt16Array(DrDbDwgFiler* filer, const DrArray<int>& values)
{
    for (int i = 0; i < values.length(); ++i) {
        // The range is -32768 to 32767. Without this test 40000 would be cast to -25536 and read
        // back as that.
        if (values[i] < std::numeric_limits<std::int16_t>::min() || values[i] > std::numeric_limits<std::int16_t>::max()) {
            filer->setFilerStatus(Drft::eInvalidInput);
            return;
        }
    }
    writeList(filer, values, [filer](int v) { return filer->writeInt16(std::int16_t(v)); });
}

void Vexi::dwgReadInt16Array(DrDbDwgFiler* filer, DrArray<int>& values)
{
    readList(filer, values, [filer](int* v) {
        // The stored width is 16 bits while the list holds int, so the value passes through a
        // local of the stored type and is widened with its sign.
        std::int16_t read = 0;
        const Drft::ErrorStatus status = filer->readInt16(&read);
        *v = read;
        // The element was assigned even if the read failed, but readList appends it only when this
        // status is eOk.
        return status;
    });
}

void Vexi::dwgWriteHardPointers(DrDbDwgFiler* filer, const DrArray<DrDbObjectId>& ids)
{
    // Null ids are written and counted like the others. Leaving them out is a choice made on
    // reading, through skipNull.
    writeList(filer, ids, [filer](const DrDbObjectId& id) { return filer->writeHardPointerId(id); });
}

void Vexi::dwgReadHardPointers(DrDbDwgFiler* filer, DrArray<DrDbObjectId>& ids, int skipNull)
{
    readIds(filer, ids, skipNull != 0, &DrDbDwgFiler::readHardPointerId);
}

void Vexi::dwgWriteSoftPointers(DrDbDwgFiler* filer, const DrArray<DrDbObjectId>& ids)
{
    // Ids written here have to be read by dwgReadSoftPointers: the list has the same shape as one
    // of hard pointers, but each id goes through a different filer call.
    writeList(filer, ids, [filer](const DrDbObjectId& id) { return filer->writeSoftPointerId(id); });
}

void Vexi::dwgReadSoftPointers(DrDbDwgFiler* filer, DrArray<DrDbObjectId>& ids, int skipNull)
{
    readIds(filer, ids, skipNull != 0, &DrDbDwgFiler::readSoftPointerId);
}

void Vexi::dwgWriteLineSeg3d(DrDbDwgFiler* filer, const DrGeLineSeg3d& segment)
{
    filer->writePoint3d(segment.startPoint());
    filer->writePoint3d(segment.endPoint());
}

void Vexi::dwgReadLineSeg3d(DrDbDwgFiler* filer, DrGeLineSeg3d& segment)
{
    DrGePoint3d start, end;
    // Both points are read before the segment is set, so a failure at the second one cannot leave
    // a new start joined to an old end.
    if (filer->readPoint3d(&start) == Drft::eOk && filer->readPoint3d(&end) == Drft::eOk)
        segment.set(start, end);
}

Drft::ErrorStatus Vexi::dwgWriteCurve2d(DrDbDwgFiler* filer, const DrGeCurve2d* curve)
{
    return writeCurve<Plane>(filer, curve);
}

// The layout is that of the 2D form, with the classes and first kind number of Space. Null and
// other curve classes give eInvalidInput.
Drft::ErrorStatus Vexi::dwgWriteCurve3d(DrDbDwgFiler* filer, const DrGeCurve3d* curve)
{
    return writeCurve<Space>(filer, curve);
}

Drft::ErrorStatus Vexi::dwgReadCurve2d(DrDbDwgFiler* filer, DrGeCurve2d*& curve)
{
    return readCurve<Plane>(filer, curve);
}

Drft::ErrorStatus Vexi::dwgReadCurve3d(DrDbDwgFiler* filer, DrGeCurve3d*& curve)
{
    return readCurve<Space>(filer, curve);
}

void Vexi::dwgWriteProperties(DrDbDwgFiler* filer, const DrDbEntity* entity)
{
    filer->writeUInt16(entity->colorIndex());
    filer->writeHardPointerId(entity->layerId());
    filer->writeHardPointerId(entity->linetypeId());
}

void Vexi::dwgReadProperties(DrDbDwgFiler* filer, DrDbEntity* entity)
{
    std::uint16_t color = 0;
    DrDbObjectId layer, linetype;
    // All three values are read before any is set, so the entity takes the whole group or keeps
    // its old properties. The reads are chained in the order of dwgWriteProperties.
    if (filer->readUInt16(&color) != Drft::eOk || filer->readHardPointerId(&layer) != Drft::eOk ||
        filer->readHardPointerId(&linetype) != Drft::eOk)
        return;
    entity->setColorIndex(color);
    entity->setLayer(layer);
    entity->setLinetype(linetype);
}

void Vexi::dwgWriteEntity(DrDbDwgFiler* filer, const DrDbText* text)
{
    dwgWriteProperties(filer, text);
    // The modes are narrowed to one byte and cast back on reading, which makes the numeric values
    // of the enumerators part of the stored layout.
    filer->writeUInt8(std::uint8_t(text->horizontalMode()));
    filer->writeUInt8(std::uint8_t(text->verticalMode()));
    filer->writePoint3d(text->position());
    filer->writePoint3d(text->alignmentPoint());
    filer->writeVector3d(text->normal());
    // The order of these five doubles is repeated by the table of setters in dwgReadEntity.
    filer->writeDouble(text->thickness());
    filer->writeDouble(text->oblique());
    filer->writeDouble(text->rotation());
    filer->writeDouble(text->height());
    filer->writeDouble(text->widthFactor());
    filer->writeString(text->textStringConst());
    filer->writeHardPointerId(text->textStyle());
    filer->writeBool(text->isMirroredInX());
    filer->writeBool(text->isMirroredInY());
}

// Each field is set as it is read, in the layout's order; a failed read leaves the rest.
void Vexi::dwgReadEntity(DrDbDwgFiler* filer, DrDbText* text)
{
    dwgReadProperties(filer, text);
    std::uint8_t horizontal = 0, vertical = 0;
    if (filer->readUInt8(&horizontal) != Drft::eOk)
        return;
    text->setHorizontalMode(DrDb::TextHorzMode(horizontal));
    if (filer->readUInt8(&vertical) != Drft::eOk)
        return;
    text->setVerticalMode(DrDb::TextVertMode(vertical));
    DrGePoint3d point;
    if (filer->readPoint3d(&point) != Drft::eOk)
        return;
    text->setPosition(point);
    if (filer->readPoint3d(&point) != Drft::eOk)
        return;
    text->setAlignmentPoint(point);
    DrGeVector3d normal;
    if (filer->readVector3d(&normal) != Drft::eOk)
        return;
    text->setNormal(normal);
    // The table follows the order of the five doubles in dwgWriteEntity. Since they all have the
    // same type, swapping two entries would still read without an error but would, for instance,
    // store the rotation as the height.
    Drft::ErrorStatus (DrDbText::*const setters[])(double) = {&DrDbText::setThickness, &DrDbText::setOblique,
                                                               &DrDbText::setRotation, &DrDbText::setHeight,
                                                               &DrDbText::setWidthFactor};
    for (auto set : setters) {
        double value = 0;
        if (filer->readDouble(&value) != Drft::eOk)
            return;
        (text->*set)(value);
    }
    char* string = nullptr;
    if (filer->readString(&string) != Drft::eOk)
        return;
    text->setTextString(string);
    // The string is released here, after the text has been given its contents. The early return
    // above needs no release because the read failed.
    drutDelString(string);
    DrDbObjectId style;
    if (filer->readHardPointerId(&style) != Drft::eOk)
        return;
    text->setTextStyle(style);
    bool mirrored = false;
    if (filer->readBool(&mirrored) != Drft::eOk)
        return;
    text->mirrorInX(mirrored);
    if (filer->readBool(&mirrored) != Drft::eOk)
        return;
    text->mirrorInY(mirrored);
}

void Vexi::dwgWriteEntity(DrDbDwgFiler* filer, const DrDbAttribute* attribute)
{
    // The cast selects the overload for DrDbText. Without it the call would resolve to this same
    // method and recurse without end.
    dwgWriteEntity(filer, static_cast<const DrDbText*>(attribute));
    filer->writeString(attribute->tagConst());
    filer->writeBool(attribute->isInvisible());
    filer->writeUInt16(attribute->fieldLength());
}

void Vexi::dwgReadEntity(DrDbDwgFiler* filer, DrDbAttribute* attribute)
{
    // As in the writer, the cast keeps the call from resolving to this method again. The text part
    // has to be consumed first because the tag follows it.
    dwgReadEntity(filer, static_cast<DrDbText*>(attribute));
    char* tag = nullptr;
    if (filer->readString(&tag) != Drft::eOk)
        return;
    attribute->setTag(tag);
    drutDelString(tag);
    bool invisible = false;
    if (filer->readBool(&invisible) != Drft::eOk)
        return;
    attribute->setInvisible(invisible);
    std::uint16_t length = 0;
    if (filer->readUInt16(&length) == Drft::eOk)
        attribute->setFieldLength(length);
}
