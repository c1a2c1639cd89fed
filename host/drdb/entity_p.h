#pragma once
// What the entity classes share inside the library: the lines they print for list (a label,
// then the value, one line each) and the checks of their setters.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/drdb/entity.h"
#include "host/drdb/object_id.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

namespace drdb {

inline bool isFinite(double v) { return std::isfinite(v); }
inline bool isFinite(const DrGePoint3d& p) { return isFinite(p.x) && isFinite(p.y) && isFinite(p.z); }
inline bool isFinite(const DrGePoint2d& p) { return isFinite(p.x) && isFinite(p.y); }
inline bool isFinite(const DrGeVector3d& v) { return isFinite(v.x) && isFinite(v.y) && isFinite(v.z); }
// The unit vector of a normal; false for a zero or non-finite one.
bool unitNormal(const DrGeVector3d& normal, DrGeVector3d& unit);
// Entity coordinates (the plane of the normal by the arbitrary-axis rule) to world.
inline DrGeMatrix3d ecsToWorld(const DrGeVector3d& normal) { return DrGeMatrix3d::planeToWorld(normal); }

void listPoint(const char* label, const DrGePoint3d& point);
void listVector(const char* label, const DrGeVector3d& vector);
void listValue(const char* label, double value);
void listInt(const char* label, long value);
void listText(const char* label, const std::string& text);
// The name of a symbol record, in quotes; "?" when it cannot be read.
std::string recordName(DrDbObjectId id);

template <typename T>
DrRxObject* make()
{
    return new T;
}

// An entity setter: 3 and nothing changed for a value that is not valid; otherwise the
// entity is written (its graphics changed) and the field set.
template <typename T>
Drft::ErrorStatus change(DrDbEntity* entity, bool valid, T& field, const T& value)
{
    if (!valid)
        return Drft::eInvalidInput;
    entity->recordGraphicsModified();
    field = value;
    return Drft::eOk;
}

inline Drft::ErrorStatus changeNormal(DrDbEntity* entity, DrGeVector3d& field, const DrGeVector3d& normal)
{
    DrGeVector3d unit;
    return change(entity, unitNormal(normal, unit), field, unit);
}

// Opens a sub-object of an owner by id as the class: 3 for an id the owner does not own.
template <typename T>
Drft::ErrorStatus openOwned(const DrDbObject* owner, const std::vector<DrDbObjectId>& ids, T*& object,
                            DrDbObjectId id, DrDb::OpenMode mode, bool openErased)
{
    object = nullptr;
    owner->assertReadEnabled();
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        return Drft::eInvalidInput;
    DrDbObject* opened = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(opened, id, T::desc(), mode, openErased))
        return status;
    object = static_cast<T*>(opened);
    return Drft::eOk;
}

}  // namespace drdb
