/*
 * Makes sure that a source delivers 32-bit RGB rows. A source that already does is handed back
 * unchanged; otherwise a filter is put in front of it that passes on the rows of the converted
 * input, or has no rows if the conversion cannot be set up.
 */
#include "imaging/filters/library/quantize_source_p.h"

#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/filters/library/reduce_filter_p.h"

namespace PixaFilters {
namespace {

using Pixa::DataModelAttributes;

// The source brought to 32-bit RGB by the conversion chain.
class RgbRows : public Pixa::ImageFilter {
public:
    explicit RgbRows(Pixa::RowProviderInterface* source)
    {
        const Pixa::RgbModel rgb(32);
        // Rows the chain cannot make RGB hold no colours to count.
        if (adopt(source, rgb))
            init(input(0)->size(), rgb);
        else
            initEmpty();
    }

    void getNextRow(Pixa::DataBuffer& row) override
    {
        // With no rows the input is not touched, as there may be none after a failed connection.
        if (size().height > 0)
            input(0)->getNextRow(row);
    }
    int rowsRemaining() override { return size().height > 0 ? input(0)->rowsRemaining() : 0; }
};

bool isRgbWords(const Pixa::DataModel* model)
{
    // Both must match: an RGB model of another pixel size still goes through the conversion.
    return model && model->dataModelType() == DataModelAttributes::kRgbModel &&
           model->basicPixelType() == DataModelAttributes::kThirtyTwoBit;
}

}  // namespace

std::unique_ptr<Pixa::RowProviderInterface> rgbRowsOf(Pixa::RowProviderInterface* source)
{
    std::unique_ptr<Pixa::RowProviderInterface> owned(source);
    if (!source || isRgbWords(source->dataModel()))
        return owned;
    return std::make_unique<RgbRows>(owned.release());
}

}  // namespace PixaFilters
