#pragma once
// The painter: where a source image lands in an output frame of a given pixel size, as
// an origin and two axis vectors, and the frame rendered as rows. Source point (u, v)
// of a W x H image lands at origin + (u / W) xAxis + (v / H) yAxis, frame coordinates
// running on the output pixel grid with y down. A frame is rendered as a quarter-turn
// orientation, an axis-aligned scale and a small residual rotation, reading only the
// part of the source the frame shows; frames too small or with axes that are not
// perpendicular are painted pixel by pixel.

#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"
#include "imaging/filters/transform/sample_line.h"

namespace Pixa {

class Image;
class RowProviderInterface;

class TEV_IMAGING_API ImageTransform {
public:
    // The default frame: origin (0, 0), axes (W, 0) and (0, H), the image's clear colour
    // as fill. The image stays the caller's and must outlive the painter.
    ImageTransform(Image* image, const Size& outputSize);
    // A painter that only carries a frame; it draws nothing.
    ImageTransform(const Size& imageSize, ImagePixel fill, const Size& outputSize);
    ~ImageTransform();

    ImagePixel fillColor() const { return m_fill; }
    const Size& outputSize() const { return m_outputSize; }
    Point2d origin() const { return m_origin; }
    Vector2d xAxis() const { return m_xAxis; }
    Vector2d yAxis() const { return m_yAxis; }
    // The x axis's angle.
    double rotation() const;

    void setAxes(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis);
    void moveTo(const Point2d& p);
    void moveBy(const double& dx, const double& dy);
    void scale(const double& f);
    // Keeps the axes' directions and gives them these lengths.
    void setSize(const double& width, const double& height);
    void rotateBy(const double& angle);
    void rotateBy(int quarterTurns);
    // Axes of their present lengths along (1, 0) and (0, 1) turned by the angle; any shear
    // goes.
    void setRotation(const double& angle);
    // The same by quarter turns, exactly: a count above 3 counts modulo 4, a negative one
    // leaves the axes as they are.
    void setRotation(int quarterTurns);
    void setFillColor(ImagePixel fill);
    void setTransparent(bool on);
    // Every pixel shows in its own colour: the image's alpha, and that of its palette
    // entries or gray levels, goes as its rows are read, before a scaling or a turn could
    // weigh the colours by it. Off (as made), the stages see the alpha.
    void setOpaque(bool on);
    // A turned frame's pixel (0, 0) is placed on the turned picture by rounding once, after
    // the turn, where it falls; and a scaled frame's drawn pixels sample the image where
    // the frame's pixel centres fall on it, so that what the rounding leaves of a pixel
    // moves the samples, not the picture (frames magnified beyond the frame's size, and
    // turned frames whose orientation comes after the scaling, keep the sizes' grid). Off
    // (as made), the place is floored before the turn and rounded after it, which callers
    // that make the floor exact rely on.
    void setRoundedPlacement(bool on);

    // Source pixel coordinates to frame coordinates.
    Matrix2d getTransform() const;
    Point2d transform(Point2d p) const;

    // The frame as rows, owned by the caller; null when the frame shows nothing of the
    // image, the drawn size rounds to nothing or overflows, the frame is not finite, or
    // the painter has no image. kernelType (0 to 6) and prescale go to the resampling;
    // nearestNeighbour rotates by nearest neighbour instead of by shears.
    RowProviderInterface* draw(int kernelType, bool prescale, bool nearestNeighbour);
    // The same from rows of the painter's whole image (its size and model), which the
    // result takes over; null results delete them.
    RowProviderInterface* drawRows(RowProviderInterface* source, int kernelType, bool prescale);
    // The frame painted pixel by pixel; null for no image, an empty output or a failure.
    static RowProviderInterface* drawPixelwise(Image* image, const Size& outputSize, const Point2d& origin,
                                               const Vector2d& xAxis, const Vector2d& yAxis);
    // The same, with what failed (reading the image, making the output) in failure, for a
    // caller that tells why it has no rows.
    static RowProviderInterface* drawPixelwise(Image* image, const Size& outputSize, const Point2d& origin,
                                               const Vector2d& xAxis, const Vector2d& yAxis,
                                               PixaExceptionPtr& failure);
    // The source region draw reads for a frame with perpendicular axes.
    bool getImageRegion(Offset& upperLeft, Size& size);
    // A box of what the frame shows of the image; false for frames under 3 x 3 and frames
    // that show nothing of it.
    bool imageExtent(Size& size, Offset& upperLeft);

private:
    struct Plan;
    bool plan(bool nearestNeighbour, Plan& p) const;
    void exactLines(const Size& rows, const Plan& p, SampleLine& across, SampleLine& down) const;
    RowProviderInterface* render(RowProviderInterface* rows, Plan& p, int kernelType, bool prescale,
                                 bool nearestNeighbour);
    bool finiteFrame() const;
    bool perpendicularAxes() const;

    Image* m_image = nullptr;
    ImagePixel m_fill;
    Point2d m_origin;
    Vector2d m_xAxis;
    Vector2d m_yAxis;
    Size m_imageSize;
    Size m_outputSize;
    bool m_fillSet = false;
    bool m_transparent = false;
    bool m_opaque = false;
    bool m_roundedPlacement = false;
};

}  // namespace Pixa
