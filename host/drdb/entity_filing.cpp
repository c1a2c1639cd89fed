// The filing of the entity classes. Each class lists its fields once (Access::fields); the
// four walkers below write them to or read them from the drawing and exchange filers, in
// the same order, after the parent class's data. The exchange text carries each class's
// part after its subclass marker (100, the class name) and is read in order: an item of
// another group code than the next field's is damage (90). A value no such entity can
// hold (a radius that is not above 0, a value that is not finite, spline data that make
// no spline) fails the read with 90 as well.
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/drdb/access_p.h"
#include "host/drdb/curves.h"
#include "host/drdb/filer.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/output.h"
#include "host/drdb/polylines.h"
#include "host/drdb/text.h"

namespace {

// Points and texts of a list take one code each, after a count (group 90 + k).
template <typename T>
struct List {
    // countCode is the group the exchange text gives the number of items; code is the group of
    // each item after it. The drawing filers use neither, they only pass code along.
    int countCode, code;
    // A reference to the entity's own vector: reading fills the field in place, and writing copies
    // nothing. When the entity is const, T is the const vector type.
    T& items;
};
// Deduces T from the field, so the same call in Access::fields makes a list of a const vector for
// writing and of a mutable one for reading.
template <typename T>
List<T> list(int countCode, int code, T& items)
{
    return {countCode, code, items};
}

// Writes fields to a drawing filer. The group codes are dropped here, so an item is known only by
// its place: DwgIn has to ask for the same types in the same order.
class DwgOut {
public:
    explicit DwgOut(DrDbDwgFiler* f) : f_(f) {}
    // The field's declared type picks the overload and with it the item's form on file. Changing a
    // member from, say, std::int16_t to int therefore changes the drawing format, though the line
    // in Access::fields stays the same.
    void operator()(int, double v) { f_->writeDouble(v); }
    void operator()(int, bool v) { f_->writeBool(v); }
    void operator()(int, std::int16_t v) { f_->writeInt16(v); }
    void operator()(int, std::uint16_t v) { f_->writeUInt16(v); }
    void operator()(int, int v) { f_->writeInt32(v); }
    void operator()(int, const DrGePoint3d& v) { f_->writePoint3d(v); }
    void operator()(int, const DrGePoint2d& v) { f_->writePoint2d(v); }
    void operator()(int, const DrGeVector3d& v) { f_->writeVector3d(v); }
    void operator()(int, const std::string& v) { f_->writeString(v.c_str()); }
    void operator()(int, const DrDbObjectId& v) { f_->writeHardPointerId(v); }
    // A lightweight polyline's vertex: point, bulge and widths.
    template <typename V>
    requires requires(V& v) { v.bulge; v.startWidth; } void operator()(int, V& v)
    {
        (*this)(10, v.point), (*this)(42, v.bulge), (*this)(40, v.startWidth), (*this)(41, v.endWidth);
    }
    // Enums go out as 32-bit integers, and DwgIn reads them back through its int overload. The
    // exchange walkers use 16 bits instead; the two pairs need not agree with each other, only
    // within themselves.
    template <typename E>
    requires std::is_enum_v<E> void operator()(int code, E v) { (*this)(code, int(v)); }
    template <typename T>
    void operator()(int, const List<T>& l)
    {
        // The count goes first, since the reader has no other sign of where the list ends. An
        // empty list is a count of 0 and nothing more.
        f_->writeUInt32(std::uint32_t(l.items.size()));
        for (const auto& item : l.items)
            (*this)(l.code, item);
    }

private:
    DrDbDwgFiler* f_;
};

// The reading side of DwgOut. The read calls' results are mostly not looked at here: the filer
// keeps its status, and readFields asks for it once at the end. A value that is not finite is only
// noted in damaged_, so the walk goes on to the last field.
class DwgIn {
public:
    explicit DwgIn(DrDbDwgFiler* f) : f_(f) {}
    void operator()(int, double& v) { f_->readDouble(&v), finite(v); }
    void operator()(int, bool& v) { f_->readBool(&v); }
    void operator()(int, std::int16_t& v) { f_->readInt16(&v); }
    void operator()(int, std::uint16_t& v) { f_->readUInt16(&v); }
    void operator()(int, int& v)
    {
        // The filer reads into a std::int32_t, so the value passes through a local of exactly that
        // type. If the read fails without storing anything, v becomes 0.
        std::int32_t value = 0;
        f_->readInt32(&value);
        v = value;
    }
    void operator()(int, DrGePoint3d& v) { f_->readPoint3d(&v), finite(v.x), finite(v.y), finite(v.z); }
    void operator()(int, DrGePoint2d& v) { f_->readPoint2d(&v), finite(v.x), finite(v.y); }
    void operator()(int, DrGeVector3d& v) { f_->readVector3d(&v), finite(v.x), finite(v.y), finite(v.z); }
    void operator()(int, std::string& v)
    {
        // The filer hands over a string that has to be released with drutDelString after the copy.
        // A null text becomes an empty string, and when the read fails v keeps what it held.
        char* text = nullptr;
        if (f_->readString(&text) == Drft::eOk)
            v = text ? text : "";
        drutDelString(text);
    }
    void operator()(int, DrDbObjectId& v) { f_->readHardPointerId(&v); }
    // A lightweight polyline's vertex: point, bulge and widths.
    template <typename V>
    requires requires(V& v) { v.bulge; v.startWidth; } void operator()(int, V& v)
    {
        (*this)(10, v.point), (*this)(42, v.bulge), (*this)(40, v.startWidth), (*this)(41, v.endWidth);
    }
    // A reference to an enum does not bind to int&, so the number is read into a local and cast.
    // The cast checks no range: that is why the Valid expressions of the vertex and polyline
    // classes test type_ against its first and last value.
    template <typename E>
    requires std::is_enum_v<E> void operator()(int code, E& v)
    {
        int value = 0;
        (*this)(code, value);
        v = E(value);
    }
    template <typename T>
    void operator()(int, const List<T>& l)
    {
        std::uint32_t count = 0;
        // Without a count the list is left as it was; the filer's status already makes the whole
        // read fail.
        if (f_->readUInt32(&count) != Drft::eOk)
            return;
        // The entity may hold items from before the read, and the new ones replace them rather
        // than follow them.
        l.items.clear();
        // Each item takes at least a tag: a count past the stream's end fails there.
        for (std::uint32_t i = 0; i < count && f_->filerStatus() == Drft::eOk; ++i) {
            // Value-initialised, so members that a failed read does not reach are zero rather than
            // undefined. Such an item is still appended, but the loop then stops and the read
            // fails.
            typename T::value_type item{};
            (*this)(l.code, item);
            l.items.push_back(item);
        }
    }
    bool damaged() const { return damaged_; }

private:
    // The flag only ever goes from false to true, so one bad number among many is enough and a
    // later good one does not clear it.
    void finite(double v) { damaged_ = damaged_ || !std::isfinite(v); }
    DrDbDwgFiler* f_;
    bool damaged_ = false;
};

// Writes fields to an exchange filer, each under its group code. DxfIn takes them back in the same
// order and compares each code, so both order and code belong to the format.
class DxfOut {
public:
    explicit DxfOut(DrDbDxfFiler* f) : f_(f) {}
    void operator()(int code, double v) { f_->writeDouble(code, v); }
    void operator()(int code, bool v) { f_->writeBool(code, v); }
    void operator()(int code, std::int16_t v) { f_->writeInt16(code, v); }
    // The exchange call takes a signed 16-bit value, so the bits are kept and the sign changes:
    // 40000 goes out as -25536, and the cast back in DxfIn turns it into 40000 again.
    void operator()(int code, std::uint16_t v) { f_->writeInt16(code, std::int16_t(v)); }
    void operator()(int code, int v) { f_->writeInt32(code, v); }
    void operator()(int code, const DrGePoint3d& v) { f_->writePoint3d(code, v); }
    void operator()(int code, const DrGePoint2d& v) { f_->writePoint2d(code, v); }
    void operator()(int code, const DrGeVector3d& v) { f_->writeVector3d(code, v); }
    void operator()(int code, const std::string& v) { f_->writeString(code, v.c_str()); }
    void operator()(int code, const DrDbObjectId& v) { f_->writeObjectId(code, v); }
    // A lightweight polyline's vertex: point, bulge and widths.
    template <typename V>
    requires requires(V& v) { v.bulge; v.startWidth; } void operator()(int, V& v)
    {
        (*this)(10, v.point), (*this)(42, v.bulge), (*this)(40, v.startWidth), (*this)(41, v.endWidth);
    }
    // Enums take a 16-bit item here, matching the std::int16_t that DxfIn reads for them; an
    // enumerator outside -32768 to 32767 would not survive the trip.
    template <typename E>
    requires std::is_enum_v<E> void operator()(int code, E v) { f_->writeInt16(code, std::int16_t(v)); }
    template <typename T>
    void operator()(int, const List<T>& l)
    {
        // The count carries its own group code, the items share another. A list of three points
        // under (93, 10) gives one 93 item with the value 3 and then three items of group 10.
        f_->writeInt32(l.countCode, std::int32_t(l.items.size()));
        for (const auto& item : l.items)
            (*this)(l.code, item);
    }

private:
    DrDbDxfFiler* f_;
};

// The reading side of DxfOut. Each overload calls next, which fetches one item into item_ and
// compares its code, and then takes the member of the item's union that fits the field's type.
// When next refuses, the field keeps its value.
class DxfIn {
public:
    explicit DxfIn(DrDbDxfFiler* f) : f_(f) {}
    void operator()(int code, double& v)
    {
        // The comma keeps both the store and the check under the one if, so a field that was not
        // read is not judged either.
        if (next(code))
            v = item_.resval.rreal, finite(v);
    }
    void operator()(int code, bool& v)
    {
        if (next(code))
            v = item_.resval.rint != 0;
    }
    void operator()(int code, std::int16_t& v)
    {
        if (next(code))
            v = item_.resval.rint;
    }
    void operator()(int code, std::uint16_t& v)
    {
        if (next(code))
            v = std::uint16_t(item_.resval.rint);
    }
    void operator()(int code, int& v)
    {
        if (next(code))
            v = item_.resval.rlong;
    }
    void operator()(int code, DrGePoint3d& v)
    {
        // One check of the sum covers the three coordinates: a NaN or an infinity in any of them
        // leaves the sum not finite, even when two infinities of opposite sign meet, as that gives
        // NaN.
        if (next(code))
            v.set(item_.resval.rpoint[0], item_.resval.rpoint[1], item_.resval.rpoint[2]), finite(v.x + v.y + v.z);
    }
    void operator()(int code, DrGePoint2d& v)
    {
        if (next(code))
            v.set(item_.resval.rpoint[0], item_.resval.rpoint[1]), finite(v.x + v.y);
    }
    void operator()(int code, DrGeVector3d& v)
    {
        if (next(code))
            v.set(item_.resval.rpoint[0], item_.resval.rpoint[1], item_.resval.rpoint[2]), finite(v.x + v.y + v.z);
    }
    void operator()(int code, std::string& v)
    {
        // The text is copied into v before the next readItem reuses item_. A null string reads as
        // an empty one.
        if (next(code))
            v = item_.resval.rstring ? item_.resval.rstring : "";
    }
    void operator()(int code, DrDbObjectId& v)
    {
        // The id is built from the first element of rlname, cut to 32 bits.
        if (next(code))
            v = DrDbObjectId(static_cast<std::uint32_t>(item_.resval.rlname[0]));
    }
    // A lightweight polyline's vertex: point, bulge and widths.
    template <typename V>
    requires requires(V& v) { v.bulge; v.startWidth; } void operator()(int, V& v)
    {
        (*this)(10, v.point), (*this)(42, v.bulge), (*this)(40, v.startWidth), (*this)(41, v.endWidth);
    }
    template <typename E>
    requires std::is_enum_v<E> void operator()(int code, E& v)
    {
        // Read as 16 bits to mirror DxfOut. If the item is missing or has another code, value
        // stays 0 and v becomes the enumerator of 0, but the error on the filer fails the read.
        std::int16_t value = 0;
        (*this)(code, value);
        v = E(value);
    }
    template <typename T>
    void operator()(int, const List<T>& l)
    {
        // Stays 0 when the count item is missing, so the list then ends up empty. A negative count
        // also gives an empty list, since the loop does not start.
        int count = 0;
        (*this)(l.countCode, count);
        l.items.clear();
        // The status test ends the loop at the first item that is absent or of another code, so a
        // count larger than the items present does not run on to its end.
        for (int i = 0; i < count && f_->filerStatus() == Drft::eOk; ++i) {
            typename T::value_type item{};
            (*this)(l.code, item);
            l.items.push_back(item);
        }
    }
    bool damaged() const { return damaged_; }

private:
    // Fetches the next item and tells whether it is the one the field list expects. An item of
    // another code has been consumed by then; it is not put back or skipped over, the read simply
    // fails.
    bool next(int code)
    {
        // Once the filer has failed, the remaining fields are passed over without touching it, so
        // the message of the first error is not replaced by later ones.
        if (f_->filerStatus() != Drft::eOk)
            return false;
        if (f_->readItem(&item_) != Drft::eOk)
            return false;
        if (item_.restype != code) {
            f_->setError(Drft::eFilerError, "group %d where %d was expected", int(item_.restype), code);
            return false;
        }
        return true;
    }
    // Notes the value instead of raising an error at once; readFields turns the flag into an error
    // after the last field, if nothing else went wrong before.
    void finite(double v) { damaged_ = damaged_ || !std::isfinite(v); }
    DrDbDxfFiler* f_;
    resbuf item_{};
    bool damaged_ = false;
};

}  // namespace

// ---- the fields of each class ----------------------------------------------------------

namespace drdb {

// The one list of fields that serves all four walkers. Self is const when writing and mutable when
// reading, and Io decides which way data moves. The order of the io calls is the file format:
// adding, moving or retyping a field makes data already written unreadable. Classes are compared
// by exact type, so each branch lists only the class's own members; inherited ones are filed by
// the parent's own call.
template <typename Self, typename Io>
void Access::fields(Self& e, Io& io)
{
    using T = std::remove_const_t<Self>;
    if constexpr (std::is_same_v<T, DrDbPoint>) {
        // Group codes are chosen per class and mean nothing outside it: 40 is the thickness here
        // and on a line, but the radius on an arc or circle.
        io(10, e.position_), io(40, e.thickness_), io(210, e.normal_), io(50, e.rotation_);
    } else if constexpr (std::is_same_v<T, DrDbLine>) {
        io(10, e.start_), io(11, e.end_), io(40, e.thickness_), io(210, e.normal_);
    } else if constexpr (std::is_same_v<T, DrDbArc>) {
        io(10, e.center_), io(40, e.radius_), io(50, e.start_), io(51, e.end_), io(41, e.thickness_), io(210, e.normal_);
    } else if constexpr (std::is_same_v<T, DrDbCircle>) {
        io(10, e.center_), io(40, e.radius_), io(41, e.thickness_), io(210, e.normal_);
    } else if constexpr (std::is_same_v<T, DrDbEllipse>) {
        io(10, e.center_), io(210, e.normal_), io(11, e.major_), io(40, e.ratio_), io(41, e.start_), io(42, e.end_);
    } else if constexpr (std::is_same_v<T, DrDbSpline>) {
        io(91, e.degree_), io(290, e.rational_), io(291, e.closed_), io(292, e.periodic_);
        // The 0 is a placeholder: a List brings its own codes and the walkers ignore the first
        // argument. Each list has a count code of its own, 93 to 96, so a list that is missing or
        // out of place shows up at its count.
        io(0, list(93, 10, e.control_)), io(0, list(94, 11, e.fit_)), io(0, list(95, 40, e.knots_));
        io(0, list(96, 41, e.weights_));
        io(42, e.controlTol_), io(43, e.knotTol_), io(44, e.fitTol_), io(12, e.startTangent_), io(13, e.endTangent_);
    } else if constexpr (std::is_same_v<T, DrDbPolyline>) {
        // The items are vertices, so the walker's vertex overload writes four values for each and
        // the 10 passed here is not used. Two vertices give 90 with the value 2, then 10, 42, 40,
        // 41 twice, then 290.
        io(0, list(90, 10, e.vertices_));
        io(290, e.closed_), io(43, e.elevation_), io(44, e.thickness_), io(210, e.normal_);
    } else if constexpr (std::is_same_v<T, DrDb2dVertex>) {
        io(70, e.type_), io(10, e.position_), io(42, e.bulge_), io(40, e.startWidth_), io(41, e.endWidth_);
    } else if constexpr (std::is_same_v<T, DrDb2dPolyline>) {
        // Only the polyline's own data: its vertices are sub-objects and are filed after these
        // fields, through DRDB_SUB_OBJECTS.
        io(70, e.type_), io(290, e.closed_), io(210, e.normal_), io(43, e.elevation_), io(44, e.thickness_);
        io(40, e.startWidth_), io(41, e.endWidth_);
    } else if constexpr (std::is_same_v<T, DrDb3dPolylineVertex> || std::is_same_v<T, DrDbPolygonMeshVertex>) {
        io(70, e.type_), io(10, e.position_);
    } else if constexpr (std::is_same_v<T, DrDb3dPolyline>) {
        io(70, e.type_), io(290, e.closed_);
    } else if constexpr (std::is_same_v<T, DrDbText>) {
        // Also the first part of attributes and attribute definitions, whose parent is DrDbText.
        // Their tag and flags follow in a part of their own, under their own subclass marker in
        // the exchange text.
        io(10, e.position_), io(11, e.alignment_), io(210, e.normal_), io(44, e.thickness_), io(51, e.oblique_);
        io(50, e.rotation_), io(40, e.height_), io(41, e.widthFactor_), io(290, e.mirrorX_), io(291, e.mirrorY_);
        io(72, e.horizontal_), io(73, e.vertical_), io(1, e.text_), io(340, e.style_);
    } else if constexpr (std::is_same_v<T, DrDbAttributeDefinition>) {
        io(2, e.tag_), io(3, e.prompt_), io(292, e.invisible_), io(293, e.constant_), io(294, e.verify_);
        io(295, e.preset_), io(74, e.fieldLength_);
    } else if constexpr (std::is_same_v<T, DrDbAttribute>) {
        io(2, e.tag_), io(292, e.invisible_), io(293, e.constant_), io(74, e.fieldLength_);
    } else if constexpr (std::is_same_v<T, DrDbFace>) {
        // The corners take groups 10 to 13 and the edge flags 290 to 293. All four corners come
        // before the first flag.
        for (int i = 0; i < 4; ++i)
            io(10 + i, e.corners_[i]);
        for (int i = 0; i < 4; ++i)
            io(290 + i, e.visible_[i]);
    } else if constexpr (std::is_same_v<T, DrDbPolyFaceMeshVertex>) {
        io(10, e.position_);
    } else if constexpr (std::is_same_v<T, DrDbFaceRecord>) {
        // The four entries take groups 71 to 74 and are all filed, whether or not they are in use.
        for (int i = 0; i < 4; ++i)
            io(71 + i, e.vertices_[i]);
    } else if constexpr (std::is_same_v<T, DrDbPolygonMesh>) {
        io(70, e.type_), io(71, e.m_), io(72, e.n_), io(73, e.mDensity_), io(74, e.nDensity_);
        io(290, e.mClosed_), io(291, e.nClosed_);
    } else if constexpr (std::is_same_v<T, DrDbPolyFaceMesh>) {
        io(71, e.vertices_), io(72, e.faces_);
    } else if constexpr (std::is_same_v<T, DrDbMline>) {
        io(340, e.style_), io(70, e.justification_), io(40, e.scale_), io(210, e.normal_), io(290, e.closed_);
        io(0, list(93, 10, e.vertices_));
    } else if constexpr (std::is_same_v<T, DrDbBlockReference>) {
        // The scale is filed as three separate numbers, so each factor has its own group and can
        // be tested against 0 on its own after the read.
        io(340, e.block_), io(10, e.position_), io(41, e.scale_.sx), io(42, e.scale_.sy), io(43, e.scale_.sz);
        io(50, e.rotation_), io(210, e.normal_);
    } else {
        // The condition depends on T, so it fails the build only when a class with no branch above
        // is really filed, not whenever the template is parsed.
        static_assert(!sizeof(T), "a class without fields");
    }
}

}  // namespace drdb

namespace {

// The returned status is a convenience: DRDB_FILING ignores it and asks the filer again after the
// extra data.
template <typename T>
Drft::ErrorStatus writeFields(const T& e, DrDbDwgFiler* filer)
{
    DwgOut io(filer);
    drdb::Access::fields(e, io);
    return filer->filerStatus();
}

// The fields are stored straight into the entity, so after a failed read it may hold a mix of old
// and new values; the status tells the caller not to use them.
template <typename T>
Drft::ErrorStatus readFields(T& e, DrDbDwgFiler* filer)
{
    DwgIn io(filer);
    drdb::Access::fields(e, io);
    // An error already on the filer is kept; the damage flag counts only when every read went
    // through.
    if (filer->filerStatus() == Drft::eOk && io.damaged())
        filer->setFilerStatus(Drft::eFilerError);
    return filer->filerStatus();
}

template <typename T>
Drft::ErrorStatus writeFields(const T& e, DrDbDxfFiler* filer)
{
    // The marker has to come first, as readFields looks for it before it reads any field. It uses
    // the name of T, the class being filed at this level, not of the most derived class.
    filer->writeString(100, T::desc()->name());
    DxfOut io(filer);
    drdb::Access::fields(e, io);
    return filer->filerStatus();
}

template <typename T>
Drft::ErrorStatus readFields(T& e, DrDbDxfFiler* filer)
{
    // Tests for the marker that writeFields put there. Without it no field is read, since items of
    // another class could have matching group codes.
    if (!filer->atSubclassData(T::desc()->name()))
        return filer->setError(Drft::eFilerError, "no %s data", T::desc()->name());
    DxfIn io(filer);
    drdb::Access::fields(e, io);
    if (filer->filerStatus() == Drft::eOk && io.damaged())
        return filer->setError(Drft::eFilerError, "a value that is not finite");
    return filer->filerStatus();
}

// The check after a read: 90 on the filer when the values make no such entity.
Drft::ErrorStatus checked(DrDbDwgFiler* filer, bool valid)
{
    // Valid has been computed by the time of this call even if the read failed, because it is an
    // argument. Its expression must therefore be harmless on half-read fields; its result then
    // counts only when the filer is still in order.
    if (filer->filerStatus() == Drft::eOk && !valid)
        filer->setFilerStatus(Drft::eFilerError);
    return filer->filerStatus();
}
Drft::ErrorStatus checked(DrDbDxfFiler* filer, bool valid)
{
    if (filer->filerStatus() == Drft::eOk && !valid)
        return filer->setError(Drft::eFilerError, "values no such entity can hold");
    return filer->filerStatus();
}

// Allows for rounding in the filed components: a length of 1.0000005 passes, 1.00001 does not. A
// zero normal fails, and so does NaN, because the comparison is then false. The vector is judged,
// not normalised.
bool unit(const DrGeVector3d& n) { return std::fabs(n.length() - 1.0) < 1e-6; }

}  // namespace

// The four filing operations of a class: the parent's data, the class's fields, what else
// it files, and the check of what was read.
#define DRDB_FILING(Class, Parent, Extra, Valid)                                                   \
    Drft::ErrorStatus Class::dwgOutFields(DrDbDwgFiler* filer) const                              \
    {                                                                                             \
        if (Drft::ErrorStatus status = Parent::dwgOutFields(filer))                               \
            return status;                                                                        \
        writeFields(*this, filer);                                                                \
        Extra(Out, filer);                                                                        \
        return filer->filerStatus();                                                              \
    }                                                                                             \
    Drft::ErrorStatus Class::dwgInFields(DrDbDwgFiler* filer)                                     \
    {                                                                                             \
        if (Drft::ErrorStatus status = Parent::dwgInFields(filer))                                \
            return status;                                                                        \
        readFields(*this, filer);                                                                 \
        Extra(In, filer);                                                                         \
        return checked(filer, Valid);                                                             \
    }                                                                                             \
    Drft::ErrorStatus Class::dxfOutFields(DrDbDxfFiler* filer) const                              \
    {                                                                                             \
        if (Drft::ErrorStatus status = Parent::dxfOutFields(filer))                               \
            return status;                                                                        \
        writeFields(*this, filer);                                                                \
        Extra(Out, filer);                                                                        \
        return filer->filerStatus();                                                              \
    }                                                                                             \
    Drft::ErrorStatus Class::dxfInFields(DrDbDxfFiler* filer)                                     \
    {                                                                                             \
        if (Drft::ErrorStatus status = Parent::dxfInFields(filer))                                \
            return status;                                                                        \
        readFields(*this, filer);                                                                 \
        Extra(In, filer);                                                                         \
        return checked(filer, Valid);                                                             \
    }

// Expands to nothing, so Extra(Out, filer); in the filing macro leaves an empty statement.
#define DRDB_NO_EXTRA(direction, filer)
// Sub-objects follow the owner's own fields, and only while the filer is in order. The pasted
// name, OutSubObjects or InSubObjects, is itself a macro defined below, and the preprocessor
// expands it on the rescan. There is no closing semicolon because the filing macro supplies it.
#define DRDB_SUB_OBJECTS(direction, filer) \
    if (filer->filerStatus() == Drft::eOk)  \
    direction##SubObjects(filer)
#define DRDB_VERTICES(direction, filer) \
    if (filer->filerStatus() == Drft::eOk) \
    direction##Vertices(filer)

namespace {

// The sub-object filing of an owner, by filer kind.
template <typename Owner>
void OutSubObjectsOf(const Owner& owner, DrDbDwgFiler* f) { owner.dwgOutSubObjects(f); }
// The overloads differ in the filer's static type alone. That lets one Extra argument serve both
// the drawing and the exchange functions, where the member to call has a different name.
template <typename Owner>
void OutSubObjectsOf(const Owner& owner, DrDbDxfFiler* f) { owner.dxfOutSubObjects(f); }
// The owner is mutable here, since reading adds to it. A failure has to show in the filer's
// status, which checked looks at next.
template <typename Owner>
void InSubObjectsOf(Owner& owner, DrDbDwgFiler* f) { owner.dwgInSubObjects(f); }
template <typename Owner>
void InSubObjectsOf(Owner& owner, DrDbDxfFiler* f) { owner.dxfInSubObjects(f); }

}  // namespace

// Supplies *this, which the Extra macros do not pass. It need only be defined before the first
// DRDB_FILING line, where it is expanded.
#define OutSubObjects(filer) OutSubObjectsOf(*this, filer)
#define InSubObjects(filer) InSubObjectsOf(*this, filer)

// The last argument is evaluated inside the member function, so it may name private fields. In the
// spline's test the order matters: the knot count is compared first, which proves knots_ is not
// empty before back and front are called. A cubic with 4 control points needs 8 knots, 4 + 3 + 1.
// A spline without control points passes untested. The ellipse's right angle is judged relative to
// the length of the major axis, so large ellipses are not refused for rounding.
DRDB_FILING(DrDbPoint, DrDbEntity, DRDB_NO_EXTRA, unit(normal_))
DRDB_FILING(DrDbLine, DrDbCurve, DRDB_NO_EXTRA, unit(normal_))
DRDB_FILING(DrDbArc, DrDbCurve, DRDB_NO_EXTRA, radius_ > 0 && unit(normal_))
DRDB_FILING(DrDbCircle, DrDbCurve, DRDB_NO_EXTRA, radius_ > 0 && unit(normal_))
DRDB_FILING(DrDbEllipse, DrDbCurve, DRDB_NO_EXTRA,
            unit(normal_) && ratio_ > 0 && ratio_ <= 1 && std::fabs(normal_.dotProduct(major_)) <= 1e-9 * major_.length())
DRDB_FILING(DrDbSpline, DrDbCurve, DRDB_NO_EXTRA,
            control_.empty() ||
                (degree_ >= 1 && degree_ <= 25 && control_.size() > size_t(degree_) &&
                 knots_.size() == control_.size() + size_t(degree_) + 1 &&
                 (weights_.empty() || weights_.size() == control_.size()) && knots_.back() > knots_.front()))
DRDB_FILING(DrDb2dVertex, DrDbVertex, DRDB_NO_EXTRA,
            type_ >= DrDb::k2dVertex && type_ <= DrDb::k2dCurveFitVertex && startWidth_ >= 0 && endWidth_ >= 0)
DRDB_FILING(DrDb2dPolyline, DrDbCurve, DRDB_SUB_OBJECTS,
            unit(normal_) && type_ >= DrDb::k2dSimplePoly && type_ <= DrDb::k2dCubicSplinePoly)
DRDB_FILING(DrDb3dPolylineVertex, DrDbVertex, DRDB_NO_EXTRA,
            type_ >= DrDb::k3dSimpleVertex && type_ <= DrDb::k3dFitVertex)
DRDB_FILING(DrDb3dPolyline, DrDbCurve, DRDB_SUB_OBJECTS,
            type_ >= DrDb::k3dSimplePoly && type_ <= DrDb::k3dCubicSplinePoly)
DRDB_FILING(DrDbText, DrDbEntity, DRDB_NO_EXTRA, unit(normal_) && height_ > 0 && widthFactor_ > 0)
DRDB_FILING(DrDbAttributeDefinition, DrDbText, DRDB_NO_EXTRA, !tag_.empty())
DRDB_FILING(DrDbAttribute, DrDbText, DRDB_NO_EXTRA, !tag_.empty())
DRDB_FILING(DrDbFace, DrDbEntity, DRDB_NO_EXTRA, true)
DRDB_FILING(DrDbPolygonMeshVertex, DrDbVertex, DRDB_NO_EXTRA, true)
DRDB_FILING(DrDbPolygonMesh, DrDbEntity, DRDB_SUB_OBJECTS, m_ >= 2 && n_ >= 2)
DRDB_FILING(DrDbPolyFaceMeshVertex, DrDbVertex, DRDB_NO_EXTRA, true)
DRDB_FILING(DrDbFaceRecord, DrDbVertex, DRDB_NO_EXTRA, true)
DRDB_FILING(DrDbPolyFaceMesh, DrDbEntity, DRDB_SUB_OBJECTS, vertices_ >= 0 && faces_ >= 0)
DRDB_FILING(DrDbMline, DrDbEntity, DRDB_NO_EXTRA, unit(normal_) && scale_ != 0)
DRDB_FILING(DrDbBlockReference, DrDbEntity, DRDB_SUB_OBJECTS,
            unit(normal_) && scale_.sx != 0 && scale_.sy != 0 && scale_.sz != 0)

DRDB_FILING(DrDbPolyline, DrDbCurve, DRDB_NO_EXTRA, unit(normal_) && widthsValid())
