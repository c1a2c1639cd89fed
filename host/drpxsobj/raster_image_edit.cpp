// The image entity's grips, stretching, outline parts and saving, answered by the first
// implementation of its chain.
#include "host/drpxsobj/raster_image.h"

// Without an implementation in the chain the call answers eNotImplementedYet and leaves the three
// arrays as they came, so a caller must look at the status before the arrays.
Drft::ErrorStatus DrDbRasterImage::getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& snapModes,
                                                 DrArray<int>& geometryIds) const
{
    return imageImp() ? imageImp()->getGripPoints(points, snapModes, geometryIds) : Drft::eNotImplementedYet;
}

// The entity moves nothing itself: indices and offset go on unchanged, and eNotImplementedYet
// means that no grip was moved.
Drft::ErrorStatus DrDbRasterImage::moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    return imageImp() ? imageImp()->moveGripPointsAt(indices, offset) : Drft::eNotImplementedYet;
}

Drft::ErrorStatus DrDbRasterImage::getStretchPoints(DrArray<DrGePoint3d>& points) const
{
    return imageImp() ? imageImp()->getStretchPoints(points) : Drft::eNotImplementedYet;
}

Drft::ErrorStatus DrDbRasterImage::moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    return imageImp() ? imageImp()->moveStretchPointsAt(indices, offset) : Drft::eNotImplementedYet;
}

// count and paths are written by the implementation alone. When there is none they keep the
// caller's values, so they mean nothing after eNotImplementedYet.
Drft::ErrorStatus DrDbRasterImage::getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d& pick,
                                                            const DrGeMatrix3d& view, int& count,
                                                            DrDbFullSubentPath*& paths, int insertCount,
                                                            DrDbObjectId* insertIds) const
{
    if (!imageImp())
        return Drft::eNotImplementedYet;
    return imageImp()->getSubentPathsAtGsMarker(type, marker, pick, view, count, paths, insertCount, insertIds);
}

Drft::ErrorStatus DrDbRasterImage::getGsMarkersAtSubentPath(const DrDbFullSubentPath& path,
                                                            DrArray<int>& markers) const
{
    return imageImp() ? imageImp()->getGsMarkersAtSubentPath(path, markers) : Drft::eNotImplementedYet;
}

// There is no status to return here, so a chain without an implementation shows as null.
DrDbEntity* DrDbRasterImage::subentPtr(const DrDbFullSubentPath& path) const
{
    return imageImp() ? imageImp()->subentPtr(path) : nullptr;
}

// Nothing is returned, so without an implementation the call ends silently and draw receives
// nothing.
void DrDbRasterImage::saveAs(DrGiWorldDraw* draw, DrDb::SaveType type)
{
    if (imageImp())
        imageImp()->saveAs(draw, type);
}
