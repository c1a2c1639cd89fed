/*
 * Offers a whole image as a source of rows, and pastes rows into a static image.
 * DeadmanImageRowProvider reads through a reader obtained from the image and deletes both at its
 * end. Without a reader m_image stays null, and the provider then reports itself invalid, with no
 * rows and an empty size.
 */
#include "imaging/core/image/image_row_adapters.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/static_image.h"

namespace Pixa {

DeadmanImageRowProvider::DeadmanImageRowProvider(Image* image)
{
    ImageRep* rep = image ? Image::rep(*image) : nullptr;
    if (!rep)
        return;
    m_reader = rep->read(rep->size(), Offset(0, 0));
    if (m_reader)
        m_image = image;
}

DeadmanImageRowProvider::~DeadmanImageRowProvider()
{
    // The reader goes first, as it was obtained from the image's representation.
    delete m_reader;
    delete m_image;
}

void DeadmanImageRowProvider::getNextRow(DataBuffer& row)
{
    if (m_image)
        m_reader->getNextRow(row);
}

int DeadmanImageRowProvider::rowsRemaining()
{
    return m_image ? m_reader->rowsRemaining() : 0;
}

Size DeadmanImageRowProvider::size()
{
    return m_image ? Image::rep(*m_image)->size() : Size(0, 0);
}

const DataModel* DeadmanImageRowProvider::dataModel()
{
    return m_image ? Image::rep(*m_image)->dataModel() : nullptr;
}

bool DeadmanImageRowProvider::hasSpans()
{
    return false;
}

bool DeadmanImageRowProvider::getNextSpan(int& start, int& length)
{
    if (!m_image)
        return false;
    // A row counts as a single span over the full width, in line with the 1 from numSpans.
    start = 0;
    length = size().width;
    return true;
}

void DeadmanImageRowProvider::reset() {}

int DeadmanImageRowProvider::numSpans()
{
    return m_image ? 1 : 0;
}

int DeadmanImageRowProvider::bytesPerRow()
{
    if (!m_image)
        return 0;
    return DataModelAttributes::bytesPerRow(size().width, dataModel()->basicPixelType());
}

bool DeadmanImageRowProvider::isValid()
{
    return m_image != nullptr;
}

bool writeRows(Image* image, RowProviderInterface* source, const Offset& position, bool keyTransparency)
{
    // The cast also gives null for an empty handle or an image that is not static, and nothing is
    // pasted then.
    auto* pixels = image ? dynamic_cast<StaticImage*>(Image::rep(*image)) : nullptr;
    if (!pixels || !pixels->isValid() || !source || !source->isValid())
        return false;
    pixels->pasteBottomUp(source, position, keyTransparency);
    return false;
}

}  // namespace Pixa
