#include "imaging/core/pipeline/image_filter.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {
namespace {

[[noreturn]] void fail(ImageFilter::Error code)
{
    static const char* const messages[] = {
        "Init has not been called", "No valid inputs", "", "Too many connected inputs",
        "Init has already been called",
    };
    throwPixa<ImageFilterException>(messages[code], code);
}

// Rows need no conversion when their layouts agree and, for palette indexes, when they
// index the same colours.
bool sameModel(const DataModel& a, const DataModel& b)
{
    if (a != b)
        return false;
    const auto* paletteA = dynamic_cast<const RgbPaletteModel*>(&a);
    const auto* paletteB = dynamic_cast<const RgbPaletteModel*>(&b);
    return !paletteA || !paletteB || *paletteA == *paletteB;
}

}  // namespace

ImageFilter::ImageFilter()
    : m_inputs(m_inlineInputs),
      m_inlineInputs{},
      m_capacity(kInlineInputs),
      m_count(0),
      m_dataModel(nullptr)
{
}

ImageFilter::~ImageFilter()
{
    for (int i = 0; i < m_count; ++i)
        delete m_inputs[i];
    if (m_inputs != m_inlineInputs)
        delete[] m_inputs;
    delete m_dataModel;
}

bool ImageFilter::connect(RowProviderInterface*& input)
{
    if (isInitialised())
        return connect(input, m_dataModel);
    if (!input)
        return false;
    append(input);
    return true;
}

bool ImageFilter::connect(RowProviderInterface*& input, const DataModel* model)
{
    if (!input || !model)
        return false;
    const DataModel* own = input->dataModel();
    if (!own)
        return false;
    if (!sameModel(*model, *own)) {
        const auto* target = dynamic_cast<const ColorModelInterface*>(model);
        const auto* source = dynamic_cast<const ColorModelInterface*>(own);
        if (!target || !source)
            return false;
        if (source->canConvertTo(target))
            input = source->getModelConversionTo(target, input);
        else if (target->canConvertFrom(source))
            input = target->getModelConversionFrom(source, input);
        else
            return false;
    }
    append(input);
    return true;
}

// Only asking for the model can fail before a conversion has taken the input over; a
// conversion that fails later has already deleted it.
const DataModel* ImageFilter::modelOfAdopted(RowProviderInterface* input)
{
    try {
        return input->dataModel();
    } catch (...) {
        append(input);
        throw;
    }
}

void ImageFilter::adopt(RowProviderInterface* input, const DataModel& model)
{
    if (!input)
        return;
    RowProviderInterface* converted = input;
    if (!modelOfAdopted(input) || !connect(converted, &model))
        append(input);
}

void ImageFilter::init(const Size& size)
{
    if (isInitialised())
        fail(kAlreadyInitialised);
    if (m_count > 1)
        fail(kTooManyInputs);
    const DataModel* model = m_count == 1 ? m_inputs[0]->dataModel() : nullptr;
    if (!model)
        fail(kNoValidInputs);
    m_dataModel = model->clone();
    m_size = size;
}

void ImageFilter::init(const Size& size, const DataModel& model)
{
    if (isInitialised())
        fail(kAlreadyInitialised);
    m_dataModel = model.clone();
    m_size = size;
}

void ImageFilter::initEmpty()
{
    init(Size(0, 0), DataModel(DataModelAttributes::kGeneric, DataModelAttributes::kEightBit));
}

RowProviderInterface* ImageFilter::input(int i) const
{
    if (i < 0 || i >= m_count)
        fail(kNoValidInputs);
    return m_inputs[i];
}

int ImageFilter::numInputs() const
{
    return m_count;
}

bool ImageFilter::isInitialised() const
{
    return m_dataModel != nullptr;
}

Size ImageFilter::size()
{
    if (!isInitialised())
        fail(kNotInitialised);
    return m_size;
}

const DataModel* ImageFilter::dataModel()
{
    if (!isInitialised())
        fail(kNotInitialised);
    return m_dataModel;
}

int ImageFilter::bytesPerRow()
{
    if (!isInitialised())
        fail(kNotInitialised);
    return DataModelAttributes::bytesPerRow(m_size.width, m_dataModel->basicPixelType());
}

// Spans describe the input's rows; they stay true only while the rows keep their size.
bool ImageFilter::passesThrough()
{
    return m_count == 1 && isInitialised() && m_inputs[0]->size() == m_size;
}

bool ImageFilter::hasSpans()
{
    return passesThrough() && m_inputs[0]->hasSpans();
}

bool ImageFilter::getNextSpan(int& start, int& length)
{
    if (passesThrough())
        return m_inputs[0]->getNextSpan(start, length);
    start = 0;
    length = m_size.width;
    return true;
}

int ImageFilter::numSpans()
{
    return passesThrough() ? m_inputs[0]->numSpans() : 1;
}

void ImageFilter::reset()
{
    if (m_count == 1)
        m_inputs[0]->reset();
}

bool ImageFilter::isValid()
{
    if (m_count == 0 || !isInitialised())
        return false;
    return std::all_of(m_inputs, m_inputs + m_count, [](RowProviderInterface* in) { return in->isValid(); });
}

void ImageFilter::convertColor(ImagePixel& pixel)
{
    for (int i = 0; i < m_count; ++i)
        if (auto* filter = dynamic_cast<ImageFilter*>(m_inputs[i])) {
            filter->convertColor(pixel);
            return;
        }
}

// The array grows five entries at a time; the first five live inside the object.
void ImageFilter::append(RowProviderInterface* input)
{
    if (m_count == m_capacity) {
        auto** grown = new RowProviderInterface*[m_capacity + kInlineInputs];
        std::copy(m_inputs, m_inputs + m_count, grown);
        if (m_inputs != m_inlineInputs)
            delete[] m_inputs;
        m_inputs = grown;
        m_capacity += kInlineInputs;
    }
    m_inputs[m_count++] = input;
}

}  // namespace Pixa
