// The host registers its own classes of drawing objects when it starts, so that a drawing
// read before any of them was used finds each by the name its file gives. A class of
// drawing objects added to the host is added here.
#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"
#include "host/drdb/text.h"

namespace {

using Desc = DrRxClass* (*)();

constexpr Desc kHostClasses[] = {
    // Objects, dictionaries and proxies.
    &DrDbObject::desc, &DrDbDictionary::desc, &DrDbXrecord::desc, &DrDbProxyObject::desc, &DrDbMlineStyle::desc,
    // Symbol tables and their records.
    &DrDbSymbolTable::desc, &DrDbSymbolTableRecord::desc, &DrDbBlockTable::desc, &DrDbLayerTable::desc,
    &DrDbLinetypeTable::desc, &DrDbTextStyleTable::desc, &DrDbDimStyleTable::desc, &DrDbRegAppTable::desc,
    &DrDbUCSTable::desc, &DrDbViewTable::desc, &DrDbViewportTable::desc, &DrDbBlockTableRecord::desc,
    &DrDbLayerTableRecord::desc, &DrDbLinetypeTableRecord::desc, &DrDbTextStyleTableRecord::desc,
    &DrDbDimStyleTableRecord::desc, &DrDbRegAppTableRecord::desc, &DrDbUCSTableRecord::desc,
    &DrDbAbstractViewTableRecord::desc, &DrDbViewTableRecord::desc, &DrDbViewportTableRecord::desc,
    // Entities.
    &DrDbEntity::desc, &DrDbBlockReference::desc, &DrDbCurve::desc, &DrDbPoint::desc, &DrDbLine::desc,
    &DrDbArc::desc, &DrDbCircle::desc, &DrDbEllipse::desc, &DrDbSpline::desc, &DrDbPolyline::desc,
    &DrDbVertex::desc, &DrDb2dVertex::desc, &DrDb2dPolyline::desc, &DrDb3dPolylineVertex::desc,
    &DrDb3dPolyline::desc, &DrDbFace::desc, &DrDbPolygonMeshVertex::desc, &DrDbPolygonMesh::desc,
    &DrDbPolyFaceMeshVertex::desc, &DrDbFaceRecord::desc, &DrDbPolyFaceMesh::desc, &DrDbText::desc,
    &DrDbAttributeDefinition::desc, &DrDbAttribute::desc, &DrDbMline::desc,
};

[[maybe_unused]] const bool g_registered = [] {
    for (Desc desc : kHostClasses)
        desc();
    return true;
}();

}  // namespace
