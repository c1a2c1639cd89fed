#pragma once
// Rubber sheeting of one raster image entity: its image is warped so that source control
// points (model space) land on destination control points, resampled into a new image of
// the transformed extent, and the entity is moved so that the result lies where the
// destination points say. Before the edit, the fit can be asked about: residuals, check
// points, the outline and extents of the result.
//
// One object performs one edit: the edit session it holds from construction is used up
// by a completed doEdit.
#include "host/base/dr_array.h"
#include "host/drdb/extents.h"
#include "host/drdb/object_id.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "hostext/export.h"
#include "hostext/raster/rubbersheet/rs_transformation.h"
#include "imaging/core/values/image_pixel.h"
#include "kernel/draw/error_code.h"

#include <memory>

class VexiImageEditService;
class VexiRsPerPixelObject;
namespace Pixa {
class Image;
}

class VEXI_IB_API VexiRubberSheet {
public:
    enum Model : int { kPolynomial = 0, kTriangularLinear = 1, kPerPixel = 2 };
    // Resampling is always by the nearest source pixel; the method is only remembered.
    enum Interpolation : int { kNearest = 0, kBilinear = 1, kBicubic = 2 };
    // The host status for a model that cannot be made.
    static constexpr int kUnknownModel = 335;

    // The triangular linear model, ready for control points.
    VexiRubberSheet();
    // An edit still active is aborted.
    virtual ~VexiRubberSheet();
    VexiRubberSheet(const VexiRubberSheet&) = delete;
    VexiRubberSheet& operator=(const VexiRubberSheet&) = delete;

    VexErrorCode setImageId(const DrDbObjectId& id);
    DrDbObjectId imageId() const { return m_imageId; }

    // The outside per-pixel transformation model 2 forwards to (not owned; it must outlive
    // this object or be taken away first).
    void setPerPixelObject(VexiRsPerPixelObject* object) { m_perPixelObject = object; }
    VexiRsPerPixelObject* perPixelObject() const { return m_perPixelObject; }

    // The number is stored whatever happens; 335 for a number that names no model, or
    // model 2 without its outside object, and the transformation held stays.
    VexErrorCode setModel(int model);
    int model() const { return m_model; }

    // 1 for bilinear and bicubic, which are not offered (nothing stored).
    VexErrorCode setInterpolationMethod(int method);
    int interpolationMethod() const { return m_interpolation; }

    // Model 0: the polynomial's answer (-2 above maxDegree); model 1: nothing, 0; others 335.
    VexErrorCode setDegree(int degree);
    int degree() const;
    int maxDegree() const;

    // Model-space lists of equal length; -2 for lists of different lengths (kept, but no
    // fit). Fits both directions and returns, and keeps, the status of the first failure.
    VexErrorCode setControlPoints(const DrArray<DrGePoint3d>& source, const DrArray<DrGePoint3d>& destination);
    void controlPoints(DrArray<DrGePoint3d>& source, DrArray<DrGePoint3d>& destination) const;

    // -58 unless there are at least three pairs; otherwise the status of the last
    // control-point set.
    VexErrorCode isValid() const;
    // Works out the output size from the destination pixel extents; false when a side of
    // the output is not a count of pixels an int holds.
    bool isMemAvailable();
    void outputSize(int& width, int& height) const;

    void getTransformedImageExtents(PAPERRECT& extents);
    void getTransformedImageExtents(DrDbExtents& extents);
    void getTransformedImageGeometry(DrArray<DrGePoint3d>& points);
    void getSourceGeometry(DrArray<DrGePoint3d>& points);
    void setScreenSize(const DrGePoint2d& size) { m_screenSize = size; }
    void setViewSize(double size) { m_viewSize = size; }

    // The source point (model space) through the fit, against where it is expected.
    VexErrorCode transformCheckPoint(const DrGePoint3d& source, const DrGePoint3d& expected,
                                     DrGePoint3d& transformed, double& distance);
    // The transformed list is emptied first; the distances are appended.
    VexErrorCode transformCheckPoints(const DrArray<DrGePoint3d>& source, const DrArray<DrGePoint3d>& expected,
                                      DrArray<DrGePoint3d>& transformed, DrArray<double>& distances);
    // Every control point through the fit and its distance from its destination; the
    // point list is emptied first, the distances appended.
    void error(DrArray<DrGePoint3d>& points, DrArray<double>& distances);

    // Resamples the image and places the entity; 0, or the code of what refused, with
    // the image and the entity as they were.
    VexErrorCode doEdit();

    // The transformation held (never null).
    VexiRsTransformation* transformation() const { return m_transformation.get(); }

private:
    // The entity's pixel-to-model transform; its status, or 15 when it does not open.
    VexErrorCode pixelToModel(DrGeMatrix3d& matrix) const;
    // Whether the transformation held is the one the model number names.
    bool holdsModel() const;
    // Model-space points in source pixels.
    static DrArray<DrGePoint2d> toPixels(const DrArray<DrGePoint3d>& points, const DrGeMatrix3d& modelToPixel);
    VexErrorCode resample(Pixa::Image& edited, Pixa::Image*& result);
    // The map by which the last resampling took each output pixel from the source's
    // pixels, when it is affine: a polynomial of the first degree in x and y alone.
    bool affineSampling(DrGeMatrix2d& map) const;

    DrDbObjectId m_imageId;
    DrArray<DrGePoint3d> m_sourceModel{0, 8};
    DrArray<DrGePoint3d> m_destinationModel{0, 8};
    DrArray<DrGePoint2d> m_sourcePixels{0, 8};
    DrArray<DrGePoint2d> m_destinationPixels{0, 8};
    int m_model = kTriangularLinear;
    int m_interpolation = kBilinear;
    std::unique_ptr<VexiRsTransformation> m_transformation;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    std::unique_ptr<VexiImageEditService> m_session;
    PAPERRECT m_destinationExtents;
    DrGePoint2d m_screenSize;
    double m_viewSize = 0;
    VexErrorCode m_status = eOk;
    VexiRsPerPixelObject* m_perPixelObject = nullptr;
};
