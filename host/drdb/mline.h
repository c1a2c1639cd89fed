#pragma once
// A multiline: parallel lines along a chain of vertices, one for each line of its
// multiline style, at the style's offsets times the multiline's scale from the chain (its
// justification puts the chain on the top line, the centre or the bottom line).
//
// Named here: DrDbMline, Mline::MlineJustification and the vertex operations.
#include <vector>

#include "host/drdb/entity.h"

namespace Mline {
enum MlineJustification : int { kTop = 0, kZero = 1, kBottom = 2 };
}  // namespace Mline

class DRDB_API DrDbMline : public DrDbEntity {
    friend struct drdb::Access;

public:
    DrDbMline();
    ~DrDbMline() override;
    DRRX_DECLARE_MEMBERS(DrDbMline);

    DrDbObjectId style() const;
    Drft::ErrorStatus setStyle(DrDbObjectId style);  // 34 for what is no multiline style
    Mline::MlineJustification justification() const;
    Drft::ErrorStatus setJustification(Mline::MlineJustification justification);
    double scale() const;
    Drft::ErrorStatus setScale(double scale);  // 3 for 0 or a value that is not finite
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    bool closedMline() const;
    Drft::ErrorStatus setClosedMline(bool closed);

    int numVertices() const;
    // 3 for a point that is not finite or equals the last vertex.
    Drft::ErrorStatus appendSeg(const DrGePoint3d& point);
    // 3 when there is no vertex.
    Drft::ErrorStatus removeLastSeg(DrGePoint3d& lastPoint);
    // 3 for an index outside the vertices.
    Drft::ErrorStatus vertexAt(int index, DrGePoint3d& point) const;
    Drft::ErrorStatus moveVertexAt(int index, const DrGePoint3d& point);

    // One polyline per line of the style, with the line's colour and linetype set before it;
    // nothing for fewer than two vertices or a style that cannot be read.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;

    // 3 when the matrix does not scale the multiline's plane uniformly (its offsets would
    // not stay parallel).
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrDbObjectId style_;
    Mline::MlineJustification justification_ = Mline::kTop;
    double scale_ = 1.0;
    DrGeVector3d normal_{0, 0, 1};
    bool closed_ = false;
    std::vector<DrGePoint3d> vertices_;
};
