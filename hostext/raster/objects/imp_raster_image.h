#pragma once
// The module's implementation at the front of every raster image entity's chain ("VEXIIB"):
// convenience geometry over the entity's orientation, and three values other modules of
// the product keep on the entity.
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"
#include "hostext/export.h"
#include "hostext/raster/objects/imp_base_raster_image.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

class VEXI_IB_API VexiImpRasterImage : public VexiImpBaseRasterImage {
public:
    static const char* const kImpId;

    VexiImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
    ~VexiImpRasterImage() override;

    const char* rasterImageImpID() const override;

    // The module's creator: its implementation in front of what the creator installed
    // before it builds (when no next is given).
    static RasterImageImp* create(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
    static RasterImageImpCreator createNextImpPtr();
    static VexErrorCode setCreateNextImpPtr(RasterImageImpCreator creator);

    DrGePoint3d origin() const;
    DrGeVector3d normal() const;
    double width() const;
    double height() const;
    double rotation() const;
    int isLoaded() const;
    // Each -5 when the host refuses the new orientation.
    VexErrorCode setOrigin(const DrGePoint3d& origin);
    VexErrorCode setWidth(double width);
    VexErrorCode setHeight(double height);
    VexErrorCode setRotation(double rotation);
    VexErrorCode setScale(const DrGeVector2d& scale);

    int isLfxWorkAreaOn() const { return m_isLfxWorkAreaOn; }
    VexErrorCode setIsLfxWorkAreaOn(int on);
    VexiRmCString correlationSource() const { return m_correlationSource; }
    VexErrorCode setCorrelationSource(const VexiRmCString& source);
    VexiRmCString name() const { return m_name; }
    VexErrorCode setName(const VexiRmCString& name);

private:
    VexErrorCode orient(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v);

    int m_isLfxWorkAreaOn = 0;
    VexiRmCString m_correlationSource;
    VexiRmCString m_name;

    static RasterImageImpCreator mpfnCreateNextImp;
};
