#include "imaging/filters/transform/reorient_filter.h"

#include "imaging/core/image/image.h"

#include <memory>

namespace Pixa {

ReorientFilter::ReorientFilter(RowProviderInterface* input, int storedOrientation)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    const Size size = input ? input->size() : Size();
    if (size.width < 1 || size.height < 1) {
        initEmpty();
        return;
    }
    // Rows that fail while the image is filled fail the filter with their reason: an empty
    // filter would pass for a picture of nothing, while the same rows not turned raise it.
    auto image = std::make_unique<Image>(rows.release(), storedOrientation, DataModelAttributes::kTileDefault);
    ImageRep* rep = Image::rep(*image);
    std::unique_ptr<RowProviderInterface> reader(rep->read(rep->size(), Offset(0, 0)));
    if (!reader) {
        initEmpty();
        return;
    }
    m_reader = reader.release();
    m_image = image.release();
    m_rowsRemaining = rep->size().height;
    init(rep->size(), *rep->dataModel());
}

ReorientFilter::~ReorientFilter()
{
    delete m_reader;
    delete m_image;
}

void ReorientFilter::getNextRow(DataBuffer& row)
{
    if (!m_reader || m_rowsRemaining <= 0)
        return;
    m_reader->getNextRow(row);
    --m_rowsRemaining;
}

int ReorientFilter::rowsRemaining()
{
    return m_rowsRemaining;
}

bool ReorientFilter::isValid()
{
    return m_reader && m_image;
}

}  // namespace Pixa
