/*
 * Checks normals before they are stored and prints the labelled lines for list, with labels
 * right-aligned in 18 columns so that the values line up. Only recordName touches the database: it
 * opens a record for read and closes it before returning.
 */
#include "host/drdb/entity_p.h"

#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace drdb {

bool unitNormal(const DrGeVector3d& normal, DrGeVector3d& unit)
{
    const double length = normal.length();
    if (!isFinite(length) || length < 1e-12)
        return false;
    unit = normal / length;
    return true;
}

void listPoint(const char* label, const DrGePoint3d& p)
{
    drutPrintf("%18s  X=%.4f  Y=%.4f  Z=%.4f\n", label, p.x, p.y, p.z);
}

void listVector(const char* label, const DrGeVector3d& v)
{
    drutPrintf("%18s  X=%.4f  Y=%.4f  Z=%.4f\n", label, v.x, v.y, v.z);
}

void listValue(const char* label, double value) { drutPrintf("%18s  %.4f\n", label, value); }
void listInt(const char* label, long value) { drutPrintf("%18s  %ld\n", label, value); }
void listText(const char* label, const std::string& text) { drutPrintf("%18s  %s\n", label, text.c_str()); }

std::string recordName(DrDbObjectId id)
{
    DrDbObject* object = nullptr;
    // The last argument lets erased records open too, so their names still print. The class passed
    // in makes the cast below valid.
    if (id.isNull() || drdbOpenDrDbObject(object, id, DrDbSymbolTableRecord::desc(), DrDb::kForRead, true) != Drft::eOk)
        return "?";
    std::string name = std::string("\"") + static_cast<DrDbSymbolTableRecord*>(object)->name() + "\"";
    object->close();
    return name;
}

}  // namespace drdb
