#pragma once
// Rotations by any angle. A rotation by a maps (x, y) to (x cos a - y sin a,
// x sin a + y cos a) plus a translation (y down: clockwise on screen for positive a).
// Rotate streams the input through three shears (horizontal by -tan(a/2), vertical by
// sin a, horizontal again) and crops to the rotated box, keeping few rows in memory.
// OrientedRotate first turns or mirrors the input by one of the eight orientation codes
// and then rotates by a small angle, its vertical shear done on a tiled image.
// Past a quarter turn the shears' factors grow without bound and their corner model no
// longer holds the turned picture: both rotations then take the nearest whole quarter
// turns exactly, as an orientation, and shear only the rest, within an eighth of a turn.
// Rotate then holds the whole input, turned, in an image of its own.
// NearestNeighborRotate maps each output pixel back into the source through a matrix
// and takes the nearest pixel.

#include "imaging/core/image/image_rep.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/geometry.h"
#include "imaging/filters/transform/shear.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class DirectTileContextImp;
class PixelCopier;

// What the two shear rotations share: the shear chain, the box it is cropped to and the
// corner models that place points in it.
class TEV_IMAGING_API ShearRotation : public ImageFilter {
public:
    ~ShearRotation() override;

    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;

    // Where an input pixel lands in the output, rounded half up.
    void transform(Offset& p);
    // The same without rounding.
    void transform(Point2d& p);
    // The corner model: after each shear the point becomes integers, truncated (false)
    // or rounded half up (true); then the origin is subtracted.
    void transform(Point2d& p, bool round);

protected:
    ShearRotation(const double& angle);
    // Takes the whole quarter turns out of an angle beyond a quarter turn, leaving the
    // rest (at most an eighth of a turn) in angle; returns the read orientation that
    // makes them (see Orient), 4 when angle is left as it is.
    static int takeQuarterTurns(double& angle);
    // Records that the shears turn the input of the given size after the quarter turns
    // of the read orientation turn; the shears' input size follows from it.
    void setQuarterTurns(int turn, const Size& size);
    // The box of the four corners of the shears' input through the three shear models;
    // false when the box would not fit the int range.
    bool placeBox();
    // Connects the last shear and sets up cropping.
    void begin(RowProviderInterface* lastShear);
    // Makes the filter one that is not valid and delivers nothing.
    void refuse();
    // A point of the input where the quarter turns take it.
    void turn(Point2d& p) const;
    // The corner model from the shears' input.
    void shearCorner(Point2d& p, bool round) const;

    double m_angle;
    int32_t m_rowsRemaining = 0;
    Size m_outputSize;
    Size m_inputSize;
    RowProviderInterface* m_lastShear = nullptr;
    DataBuffer m_staging;
    Offset m_origin;
    Offset m_maximum;
    int32_t m_bytesPerPixel = 0;
    Size m_firstShearSize;
    Size m_verticalShearSize;
    double m_shear = 0;  // -tan(a / 2) of the angle the shears turn by
    double m_sine = 0;
    int32_t m_cropOffset = 0;
    int32_t m_outputRowBytes = 0;
    ImagePixel m_fill;  // in the output's terms
    std::unique_ptr<PixelCopier> m_copier;
    int32_t m_turn = 4;  // the quarter turns before the shears, as a read orientation
    Size m_turnedSize;   // the size of what they turn
};

class TEV_IMAGING_API Rotate : public ShearRotation {
public:
    // Takes the input over. An input the shears cannot take (generic pixels wider than a
    // byte), an empty one, or an angle that is not finite gives a filter that is not
    // valid and delivers nothing.
    Rotate(RowProviderInterface* input, const double& angle, ImagePixel fill, bool alpha);
    ~Rotate() override;

    // Where point p of an input of the size lands in the output of the rotation by the
    // angle, as transform gives it, without making the rotation; false, p as it was, for
    // a size or an angle the rotation refuses.
    static bool landing(const Size& size, const double& angle, Point2d& p);

private:
    explicit Rotate(const double& angle);
    // The quarter turns and shears for an input of the size, and the box they fill; the
    // read orientation of the quarter turns, or -1 when they cannot be made.
    int shapeShears(const Size& turnedSize);
};

// The tiled image that holds the intermediate results. A base of its own, so that it
// goes only after the filter base has deleted the rows that read it.
struct RotationImage {
    std::unique_ptr<ImageImp> image;
};

class TEV_IMAGING_API OrientedRotate : private RotationImage, public ShearRotation {
public:
    // Takes the input over; orientation 0 to 7 as frameAxisAngles gives it. An
    // orientation outside 0..7, an empty input or an angle that is not finite gives a
    // filter that is not valid.
    OrientedRotate(RowProviderInterface* input, int orientation, const double& angle, ImagePixel fill,
                   bool alpha);
    ~OrientedRotate() override;

    // The base conversion, then the fill in the output's terms.
    void convertColor(ImagePixel& pixel) override;
};

class TEV_IMAGING_API NearestNeighborRotate : public RowProviderInterface {
public:
    // m maps source pixel coordinates to output coordinates; the input is copied into a
    // tiled image of fill (which must be of the input's pixel type) and taken over.
    NearestNeighborRotate(RowProviderInterface* input, const Matrix2d& m, ImagePixel fill);
    ~NearestNeighborRotate() override;
    NearestNeighborRotate(const NearestNeighborRotate&) = delete;
    NearestNeighborRotate& operator=(const NearestNeighborRotate&) = delete;

    // Where a source pixel lands in the output, rounded half up.
    void rotate(Offset& p);

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

private:
    // The output columns first .. last of row r whose source pixel lies in the image.
    bool visibleColumns(const Offset& start, int& first, int& last) const;

    std::unique_ptr<ImageImp> m_image;
    std::unique_ptr<DirectTileContextImp> m_context;
    int32_t m_maxX = 0;
    int32_t m_maxY = 0;
    int32_t m_stepX = 0;
    int32_t m_stepY = 0;
    int32_t m_directionX = 1;
    int32_t m_directionY = 1;
    Matrix2d m_matrix;         // output to source
    Matrix2d m_sourceToOutput;
    int32_t m_outputWidth = 0;
    int32_t m_outputHeight = 0;
    int32_t m_rowsDone = 0;
    int32_t m_bytesPerRow = 0;
    ImagePixel m_fill;
    std::unique_ptr<PixelCopier> m_copier;
    bool m_valid = false;
};

// Splits an image frame's axes into an orientation code (0 to 7, 4 upright: see Orient)
// and the residual angle between the x axis and its nearest axis direction.
TEV_IMAGING_API void frameAxisAngles(const Vector2d& xAxis, const Vector2d& yAxis, int* orientation,
                                     double* angle);

}  // namespace Pixa
