#include "imaging/filters/transform/reorient_filter.h"

#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

#include <memory>

namespace Pixa {

ReorientFilter::ReorientFilter(RowProviderInterface* input, int storedOrientation)
{
    // The image takes the rows over whether or not it can be made of them.
    if (PixaExceptionPtr failure = catchPixa([&] {
            auto image = std::make_unique<Image>(input, storedOrientation, DataModelAttributes::kTileDefault);
            ImageRep* rep = Image::rep(*image);
            m_reader = rep->read(rep->size(), Offset(0, 0));
            m_image = image.release();
        });
        failure || !m_reader) {
        initEmpty();
        return;
    }
    ImageRep* rep = Image::rep(*m_image);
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
