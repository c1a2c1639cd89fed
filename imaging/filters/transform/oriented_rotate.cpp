#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/convert_model.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/rotate.h"
#include "imaging/filters/transform/shear_p.h"

#include <cmath>

namespace Pixa {

namespace {

// The read orientation that gives what first and then second give. A code flips the
// source's x (bit 0) and y (bit 1) and then, unless bit 2 is set, exchanges the axes;
// after an exchange the second code's flips fall on the other axes of the source.
int followedBy(int first, int second)
{
    const bool exchanged = first < 4;
    const int flipX = (first & 1) ^ (exchanged ? second >> 1 & 1 : second & 1);
    const int flipY = (first >> 1 & 1) ^ (exchanged ? second & 1 : second >> 1 & 1);
    return (exchanged == (second < 4) ? 4 : 0) | flipX | flipY << 1;
}

}  // namespace

OrientedRotate::OrientedRotate(RowProviderInterface* input, int orientation, const double& angle,
                               ImagePixel fill, bool alpha)
    : ShearRotation(angle)
{
    std::unique_ptr<RowProviderInterface> owned(input);
    if (!input || !input->dataModel() || !std::isfinite(angle) || orientation < 0 || orientation > 7) {
        refuse();
        return;
    }
    auto* converted = new ConvertModel(toStandardColorModel(owned.release()), alpha);
    owned.reset(converted);
    converted->convertColor(fill);
    const DataModel* model = converted->dataModel();
    Size orientedSize = converted->size();
    if (orientation < 4)
        orientedSize = Size(orientedSize.height, orientedSize.width);
    double rest = angle;
    const int turns = takeQuarterTurns(rest);
    setQuarterTurns(turns, orientedSize);
    const Size size = m_inputSize;
    m_shear = -std::tan(rest / 2);
    m_sine = std::sin(rest);
    if (!model || !isShearable(*model, alpha) || size.width < 1 || size.height < 1 ||
        !shearFits(size.width, size.height, m_shear, 4)) {
        refuse();
        return;
    }
    m_firstShearSize = xShearSize(size.width, size.height, m_shear);
    const int w1 = m_firstShearSize.width;
    const int h1 = m_firstShearSize.height;
    if (!shearFits(h1, w1, m_sine, 4)) {
        refuse();
        return;
    }
    const int fullHeight = h1 + int(std::ceil(std::fabs(m_sine) * (w1 - 1)));
    m_verticalShearSize = Size(w1, fullHeight);
    if (!shearFits(w1, fullHeight, m_shear, 4) || !placeBox()) {
        refuse();
        return;
    }

    // The turn goes through an image of its own, so that the shears below never read
    // and write the same tiles.
    const int readOrientation = followedBy(orientation, turns);
    if (readOrientation != 4) {
        owned.reset(new Orient(owned.release(), readOrientation));
        if (!owned->isValid()) {
            refuse();
            return;
        }
    }
    RowProviderInterface* oriented = owned.release();
    auto* first = static_cast<ImageFilter*>(newGrayOrRgbXShear(oriented, m_shear, fill, alpha));
    std::unique_ptr<RowProviderInterface> firstRows(first);
    first->convertColor(fill);
    const std::unique_ptr<DataModel> sheared(first->dataModel()->clone());
    const int type = sheared->dataModelType();
    const auto code = type == DataModelAttributes::kGrayModel  ? DataModelAttributes::kTile128
                      : type == DataModelAttributes::kRgbModel ? DataModelAttributes::kTile64
                                                               : DataModelAttributes::kTileDefault;
    auto tiled = std::make_unique<TiledImage>();
    tiled->constructSingleThreaded(m_verticalShearSize, sheared.get(), fill, code);
    image = std::move(tiled);
    // The first shear's rows at the bottom, their columns sheared within the image.
    shearImageColumns(*image, firstRows.release(), m_sine, fill, false);

    RowProviderInterface* rows = image->read(Size(w1, fullHeight - m_origin.y), Offset(0, m_origin.y));
    XShearFilter* last = nullptr;
    if (type == DataModelAttributes::kRgbModel)
        last = new RgbXShear(rows, m_shear, fill, fullHeight, alpha);
    else
        last = new GrayXShear(rows, m_shear, fill, fullHeight);
    last->convertColor(fill);
    m_fill = fill;
    last->skipRows(m_origin.y);
    begin(last);
}

OrientedRotate::~OrientedRotate() = default;

void OrientedRotate::convertColor(ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    pixel = m_fill;
}

}  // namespace Pixa
