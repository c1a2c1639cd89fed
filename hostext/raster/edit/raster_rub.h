#pragma once
// Paints vector shapes into the pixels of one raster image entity in its edit colour, the
// transparency colour of the image's definition, so that they are rubbed out of the shown
// image; and tells which images a shape touches. Every shape becomes a clip shape in the
// image's pixels; each drawing call is one complete edit session.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "hostext/export.h"
#include "hostext/framework/stream/vexi_stream_drft.h"
#include "imaging/core/values/image_pixel.h"
#include "kernel/draw/error_code.h"

class DrDbCurve;
class DrDbDatabase;
class DrDbPolyline;
class DrDbRasterImage;
namespace PixaFilters {
class SpanProviderInterface;
}

class VEXI_IB_API VexiRasterRub {
public:
    // Collects the line work of one streamed entity as closed outlines in world
    // coordinates.
    class VEXI_IB_API VexiStreamPolyline : public VexiStreamDrft {
    public:
        // With the drawing's current layer, colour and linetype as the outermost properties.
        explicit VexiStreamPolyline(DrDbDatabase* database);
        ~VexiStreamPolyline() override;

        void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override;
        // Starts a new collection; the unfinished last outline is dropped.
        void stream(DrDbEntity* entity);
        using VexiStreamDrft::stream;

        int length() const { return m_outlines.length(); }
        // The outline, or null for an index outside the list.
        DrArray<DrGePoint3d>* polygonArray(int index) const;

    private:
        void resetArray();
        DrArray<DrArray<DrGePoint3d>*> m_outlines;
    };

    VexiRasterRub();
    VexiRasterRub(const DrDbObjectId& imageId, const double& width);
    virtual ~VexiRasterRub();
    VexiRasterRub(const VexiRasterRub&) = delete;
    VexiRasterRub& operator=(const VexiRasterRub&) = delete;

    virtual VexErrorCode line(const DrGePoint3d& from, const DrGePoint3d& to);
    virtual VexErrorCode polyline(const DrArray<DrGePoint3d>& points);
    virtual VexErrorCode polygon(const DrArray<DrGePoint3d>& points);
    virtual VexErrorCode circle(const DrGePoint3d& centre, const double& radius);
    virtual VexErrorCode donut(const DrGePoint3d& centre, const double& radius);
    virtual VexErrorCode donut(const DrGePoint3d& centre, const double& innerRadius, const double& outerRadius);
    virtual VexErrorCode arc(const DrGePoint3d& first, const DrGePoint3d& second, const DrGePoint3d& third);
    virtual VexErrorCode arc(const DrGePoint3d& centre, const double& radius, const double& startAngle,
                             const double& endAngle);
    // The ids of the images the shape touches, in the order given; a new list, the caller's.
    virtual DrArray<DrDbObjectId>* intersectWithLine(const DrGePoint3d& from, const DrGePoint3d& to,
                                                     const DrArray<DrDbObjectId>& ids) const;
    virtual DrArray<DrDbObjectId>* intersectWithPolyline(const DrArray<DrGePoint3d>& points,
                                                         const DrArray<DrDbObjectId>& ids) const;
    virtual DrArray<DrDbObjectId>* intersectWithPolygon(const DrArray<DrGePoint3d>& points,
                                                        const DrArray<DrDbObjectId>& ids) const;
    virtual DrArray<DrDbObjectId>* intersectWithCircle(const DrGePoint3d& centre, const double& radius,
                                                       const DrArray<DrDbObjectId>& ids) const;
    virtual DrArray<DrDbObjectId>* intersectWithDonut(const DrGePoint3d& centre, const double& radius,
                                                      const DrArray<DrDbObjectId>& ids) const;
    // Tests the outer circle: a ring touches what its outer edge reaches.
    virtual DrArray<DrDbObjectId>* intersectWithDonut(const DrGePoint3d& centre, const double& innerRadius,
                                                      const double& outerRadius,
                                                      const DrArray<DrDbObjectId>& ids) const;
    virtual DrArray<DrDbObjectId>* intersectWithArc(const DrGeCircArc3d& arc, const DrArray<DrDbObjectId>& ids) const;

    // Takes the definition and its transparency colour as the edit colour, and has that
    // colour applied to the image. 0.
    VexErrorCode setImageId(const DrDbObjectId& imageId);
    DrDbObjectId imageId() const { return m_imageId; }
    // -2 for a width not above 0, which keeps the old one.
    VexErrorCode setWidth(const double& width);
    double width() const { return m_width; }

protected:
    // readyFirst false: an image whose rows the edit makes ready on their way
    // (VexiColorUtils::readiesOnTheWay) is left as it is, for the edit to build its result
    // ready in the same pass; others are made ready now.
    VexiRasterRub(const DrDbObjectId& imageId, const double& width, bool readyFirst);

    virtual bool checkForIntersection(const DrDbObjectId& imageId, const DrGeCircArc3d& arc) const;
    virtual bool checkForIntersection(const DrDbObjectId& imageId, const DrArray<DrGePoint3d>& points) const;
    virtual VexErrorCode drawPolygon(const DrArray<DrGePoint2d>& points);
    // Pixel units.
    virtual VexErrorCode drawCurve(const DrGePoint2d& centre, const double& innerRadius, const double& outerRadius,
                                   const double& startAngle, const double& endAngle);
    // Paints the shape (in the image's pixels) in one edit session; owns the shape.
    virtual VexErrorCode drawCommon(PixaFilters::SpanProviderInterface* shape);

    Pixa::ImagePixel editColor() const { return m_editColor; }
    void wcsToPixel(const DrDbRasterImage* image, const double& length, double& pixels) const;
    void wcsToPixel(const DrGeMatrix3d& matrix, const DrArray<DrGePoint3d>& points, DrArray<DrGePoint2d>& out) const;
    void wcsToPixel(const DrDbRasterImage* image, const DrArray<DrGePoint3d>& points, DrArray<DrGePoint2d>& out) const;
    static int truncToInt(double value);
    // What answers for an arc that does not cross the entity's outline, given the entity,
    // the arc, the entity's boundary vertices and whether the arc is a full circle.
    using ArcInside = bool (*)(const DrDbRasterImage* image, const DrGeCircArc3d& arc,
                               const DrArray<DrGePoint3d>& boundary, bool full);
    // Whether the arc touches the entity's image: it crosses the outline, or else what
    // inside answers. False when the arc makes no curve or the entity does not open.
    static bool arcTouches(const DrDbObjectId& imageId, const DrGeCircArc3d& arc, ArcInside inside);
    // Whether the arc crosses the entity's outline: the entity's own intersection, or,
    // when the host does not work it out, the arc against each edge of its boundary.
    static bool crossesOutline(const DrDbRasterImage* image, const DrDbCurve* curve, const DrGeCircArc3d& arc);
    // The outlines the host streams for the wide polyline of the points, in world
    // coordinates; false when no polyline can be made of them.
    bool wideOutlines(const DrArray<DrGePoint3d>& points, DrDbDatabase* database,
                      VexiStreamPolyline& streamer) const;

private:
    VexErrorCode takeImage(const DrDbObjectId& imageId, bool readyFirst);
    DrDbPolyline* createDrDbPolyline(const DrArray<DrGePoint3d>& points, const double& width) const;
    // Opens the entity and hands its centre in pixels and a length in pixels to draw;
    // -4 when the entity does not open, -2 for values that are not finite.
    template <typename Draw>
    VexErrorCode withPixels(const DrGePoint3d& centre, const double& length, Draw draw);

    DrDbObjectId m_imageId;
    DrDbObjectId m_imageDefId;
    double m_width = 1.0;
    Pixa::ImagePixel m_editColor;
};
