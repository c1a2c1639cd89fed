// Records of the drawing's symbol tables, multiline styles and every entity class as a
// drawing file carries them: whatever the bytes, a read either fails with the filer's status
// or gives an object that files back to the record it writes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/entity.h"
#include "host/drdb/filer.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/polylines.h"
#include "host/drdb/table_records.h"
#include "host/drdb/text.h"

namespace {

std::unique_ptr<DrDbObject> make(std::uint8_t kind)
{
    switch (kind % 28) {
    case 0: return std::make_unique<DrDbDimStyleTableRecord>();
    case 1: return std::make_unique<DrDbRegAppTableRecord>();
    case 2: return std::make_unique<DrDbUCSTableRecord>();
    case 3: return std::make_unique<DrDbViewTableRecord>();
    case 4: return std::make_unique<DrDbViewportTableRecord>();
    case 5: return std::make_unique<DrDbMlineStyle>();
    case 6: return std::make_unique<DrDbLine>();
    case 7: return std::make_unique<DrDbBlockReference>();
    case 8: return std::make_unique<DrDbPoint>();
    case 9: return std::make_unique<DrDbArc>();
    case 10: return std::make_unique<DrDbCircle>();
    case 11: {
        auto ellipse = std::make_unique<DrDbEllipse>();
        ellipse->set({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5);
        return ellipse;
    }
    case 12: {
        auto spline = std::make_unique<DrDbSpline>();
        spline->setFitData({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 3, 0.0, {}, {});
        return spline;
    }
    case 13: {
        auto pline = std::make_unique<DrDbPolyline>();
        pline->addVertexAt(0, {0, 0}, 0.5, 0.1, 0.2);
        pline->addVertexAt(1, {1, 0});
        return pline;
    }
    case 14: return std::make_unique<DrDb2dVertex>();
    case 15: return std::make_unique<DrDb2dPolyline>();
    case 16: return std::make_unique<DrDb3dPolylineVertex>();
    case 17: return std::make_unique<DrDb3dPolyline>();
    case 18: return std::make_unique<DrDbText>(DrGePoint3d(1, 2, 0), "text");
    case 19: return std::make_unique<DrDbAttributeDefinition>(DrGePoint3d(0, 0, 0), "v", "TAG", "Value?");
    case 20: return std::make_unique<DrDbAttribute>(DrGePoint3d(0, 0, 0), "v", "TAG");
    case 21: return std::make_unique<DrDbFace>(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0), DrGePoint3d(1, 1, 0),
                                               DrGePoint3d(0, 1, 0));
    case 22: return std::make_unique<DrDbPolygonMeshVertex>();
    case 23: return std::make_unique<DrDbPolygonMesh>();
    case 24: return std::make_unique<DrDbPolyFaceMeshVertex>();
    case 25: return std::make_unique<DrDbFaceRecord>(1, 2, 3);
    case 26: return std::make_unique<DrDbPolyFaceMesh>();
    default: {
        auto mline = std::make_unique<DrDbMline>();
        mline->appendSeg({0, 0, 0});
        mline->appendSeg({1, 0, 0});
        return mline;
    }
    }
}

std::vector<std::uint8_t> written(const DrDbObject& object)
{
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    if (object.dwgOutFields(&out) != Drft::eOk)
        std::abort();
    return out.bytes();
}

// The record to read: the bytes as they come (second byte even), or the record a new
// object of the kind writes, changed at (offset, value) pairs, and cut where an odd byte
// is left over, so that the reads reach past the common data.
std::vector<std::uint8_t> record(const std::uint8_t* data, size_t size)
{
    if (size < 2 || data[1] % 2 == 0)
        return {data + std::min<size_t>(size, 2), data + size};
    std::vector<std::uint8_t> bytes = written(*make(data[0]));
    size_t at = 2;
    for (; at + 1 < size && !bytes.empty(); at += 2)
        bytes[data[at] % bytes.size()] = data[at + 1];
    if (at < size && !bytes.empty())
        bytes.resize(data[at] % bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<DrDbObject> object = make(data[0]);
    DrDbDwgMemoryFiler in(DrDb::kFileFiler);
    in.setBytes(record(data, size));
    if (object->dwgInFields(&in) != Drft::eOk)
        return 0;
    const std::vector<std::uint8_t> first = written(*object);
    std::unique_ptr<DrDbObject> again = make(data[0]);
    DrDbDwgMemoryFiler reread(DrDb::kFileFiler);
    reread.setBytes(first);
    if (again->dwgInFields(&reread) != Drft::eOk || written(*again) != first)
        std::abort();
    return 0;
}
