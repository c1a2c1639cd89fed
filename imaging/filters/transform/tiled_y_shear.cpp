/*
 * Shears an image vertically by way of a tiled image: the input is pasted in, its columns are
 * sheared as rows and written back, and the result is read out row by row. The filter does this
 * work in its constructor, so getNextRow only passes on finished rows. One entry point returns
 * such a filter and another a whole image; both convert the input and its fill to a model the
 * shears take and check that the sheared size fits.
 */
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/convert_model.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/shear.h"
#include "imaging/filters/transform/shear_p.h"

#include <cmath>

namespace Pixa {

// Shears the image's columns: the input goes in at the bottom, each column is read from
// the bottom up as a row, sheared horizontally by -s and written back as a column from
// the bottom up, so that y' = y + s * x plus a constant.
void shearImageColumns(ImageImp& image, RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha)
{
    const Size inputSize = input->size();
    const Size outputSize = image.size();
    const int extra = outputSize.height - inputSize.height;
    // The paste comes before the empty test, so an input without pixels is taken over as well.
    image.paste(input, Offset(0, extra), false);
    if (inputSize.width < 1 || inputSize.height < 1)
        return;
    RowProviderInterface* columns = image.read(inputSize, Offset(0, extra), 2);
    RowProviderInterface* sheared = newGrayOrRgbXShear(columns, -s, fill, alpha);
    if (!sheared) {
        // A builder that returns null leaves its input with the caller, so the reader is freed
        // before the throw.
        delete columns;
        throwPixa<ImageFilterException>("TiledYShear", ImageFilter::kNoValidInputs);
    }
    image.pasteAsColumns(sheared, Offset(0, 0));
}

namespace {

// The input in a model the shears take, its fill converted along.
RowProviderInterface* shearableInput(RowProviderInterface* input, bool alpha, ImagePixel& fill)
{
    auto* converted = new ConvertModel(toStandardColorModel(input), alpha);
    converted->convertColor(fill);
    return converted;
}

Size tiledShearSize(const Size& input, double s)
{
    // The growth is the same for either sign: 101 columns and s = -0.25 add ceil(0.25 * 100) = 25
    // rows. The callers check shearFits and a width of at least 1 beforehand, which the conversion
    // to int and the width - 1 rely on.
    return Size(input.width, input.height + int(std::ceil(std::fabs(s) * (input.width - 1))));
}

}  // namespace

TiledYShear::TiledYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha)
    : m_negatedShear(-s)
{
    if (!input)
        throwPixa<ImageFilterException>("TiledYShear", ImageFilter::kNoValidInputs);
    std::unique_ptr<RowProviderInterface> rows(shearableInput(input, alpha, fill));
    m_inputSize = rows->size();
    // Columns are sheared as rows, hence the height as length and the width as count; 4 bytes is
    // the widest pixel the shears work on.
    if (!shearFits(m_inputSize.height, m_inputSize.width, s, 4))
        throwPixa<ImageFilterException>("TiledYShear", ImageFilter::kNoValidInputs);
    if (m_inputSize.width < 1 || m_inputSize.height < 1) {
        RowProviderInterface* nothing = rows.release();
        connect(nothing);
        initEmpty();
        return;
    }
    m_outputSize = tiledShearSize(m_inputSize, s);
    // The copy stays valid after rows, which holds the original, is handed to shearImageColumns.
    const std::unique_ptr<DataModel> model(rows->dataModel()->clone());
    image = std::make_unique<TiledImage>();
    image->constructSingleThreaded(m_outputSize, model.get(), fill, DataModelAttributes::kTileDefault);
    shearImageColumns(*image, rows.release(), s, fill, alpha);
    RowProviderInterface* back = image->read(m_outputSize, Offset(0, 0));
    connect(back);
    init(m_outputSize);
    m_rowsRemaining = m_outputSize.height;
}

TiledYShear::~TiledYShear() = default;

void TiledYShear::getNextRow(DataBuffer& out)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(out);
    --m_rowsRemaining;
}

int TiledYShear::rowsRemaining()
{
    return m_rowsRemaining;
}

RowProviderInterface* makeTiledYShear(RowProviderInterface* input, double s, ImagePixel fill, bool alpha)
{
    // Unsupported models are refused before the constructor takes the input over, so after a null
    // result the caller still has it.
    const DataModel* model = input ? input->dataModel() : nullptr;
    if (!model || !isShearable(*model, alpha))
        return nullptr;
    return new TiledYShear(input, s, fill, alpha);
}

void newYShearedImage(RowProviderInterface* input, const double& s, Image*& result, ImagePixel fill)
{
    result = nullptr;
    if (!input || !input->dataModel() || !isShearable(*input->dataModel(), false))
        return;
    RowProviderInterface* rows = shearableInput(input, false, fill);
    // From here on the converted input is freed at the early return below; until now it belonged
    // to the caller.
    std::unique_ptr<RowProviderInterface> owned(rows);
    const Size inputSize = rows->size();
    if (!shearFits(inputSize.height, inputSize.width, s, 4) || inputSize.width < 1 || inputSize.height < 1)
        return;
    const std::unique_ptr<DataModel> model(rows->dataModel()->clone());
    const int type = model->dataModelType();
    const auto code = type == DataModelAttributes::kGrayModel  ? DataModelAttributes::kTile128
                      : type == DataModelAttributes::kRgbModel ? DataModelAttributes::kTile64
                                                               : DataModelAttributes::kTileDefault;
    auto image = std::make_unique<Image>(tiledShearSize(inputSize, s), model.get(), fill, code);
    auto* imp = dynamic_cast<ImageImp*>(Image::rep(*image));
    shearImageColumns(*imp, owned.release(), s, fill, false);
    // The caller owns the image; at each earlier exit result stays null.
    result = image.release();
}

}  // namespace Pixa
