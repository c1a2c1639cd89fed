// Extended data that follows its object when the object moves.
#include <vector>

#include "host/drdb/object.h"
#include "host/drdb/output.h"
#include "host/drdb/resbuf_codec_p.h"
#include "host/drge/matrix3d.h"

namespace {

// Moves the world values of one chain; true when any changed.
bool transformChain(resbuf* chain, const DrGeMatrix3d& matrix)
{
    // Becomes true once a value of a handled code is met, even if the matrix leaves its numbers
    // the same.
    bool changed = false;
    for (resbuf* node = chain; node; node = node->rbnext) {
        double* p = node->resval.rpoint;
        switch (node->restype) {
        case 1011: {
            const DrGePoint3d moved = DrGePoint3d(p[0], p[1], p[2]).transformBy(matrix);
            p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
            changed = true;
            break;
        }
        case 1012:
        case 1013: {
            // Only a direction (1013) is brought back to unit length: scaled by 2, (1,0,0) becomes
            // (2,0,0) and is stored as (1,0,0), while a 1012 displacement keeps (2,0,0). A zero
            // vector has no direction to normalize.
            DrGeVector3d moved = DrGeVector3d(p[0], p[1], p[2]).transformBy(matrix);
            if (node->restype == 1013 && !moved.isZeroLength())
                moved.normalize();
            p[0] = moved.x, p[1] = moved.y, p[2] = moved.z;
            changed = true;
            break;
        }
        // Distances and scale factors are single numbers, so they take just the scale of the
        // matrix.
        case 1041:
        case 1042:
            node->resval.rreal *= matrix.scale();
            changed = true;
            break;
        default: break;
        }
    }
    return changed;
}

}  // namespace

Drft::ErrorStatus DrDbObject::xDataTransformBy(const DrGeMatrix3d& matrix)
{
    assertWriteEnabled(true, true);
    if (matrix.isSingular())
        return Drft::eInvalidInput;
    // Every section is worked out before any is kept, so a failure changes nothing.
    std::vector<std::vector<std::uint8_t>> moved;
    bool changed = false;
    for (const auto& section : xdataList()) {
        resbuf* chain = nullptr;
        if (Drft::ErrorStatus status = drdb::decodeChain(section.second, chain))
            return status;
        // The call stands before the || so that a change in an earlier section cannot
        // short-circuit it and leave this one unmoved.
        changed = transformChain(chain, matrix) || changed;
        std::vector<std::uint8_t> bytes;
        const Drft::ErrorStatus status = drdb::encodeChain(chain, nullptr, bytes);
        // Released before the status is tested, so a failed encoding does not leak the chain.
        drutRelRb(chain);
        if (status != Drft::eOk)
            return status;
        moved.push_back(std::move(bytes));
    }
    // Without any world value nothing is rewritten and no reactor is told.
    if (!changed)
        return Drft::eOk;
    // moved holds an entry for each section, changed or not, so the index pairs them.
    for (size_t i = 0; i < moved.size(); ++i)
        extras_->xdata[i].second = std::move(moved[i]);
    forEachReactor(
        "modifiedXData", [&](DrDbObjectReactor* r) { r->modifiedXData(this); },
        [&](DrDbObject* r) { r->modifiedXData(this); });
    return Drft::eOk;
}
