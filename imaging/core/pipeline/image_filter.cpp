/*
 * Forms the base of a chain of row sources: a filter owns its inputs, and questions about spans,
 * validity and colour travel from it to them. Inputs are normally connected first, then one of the
 * init calls fixes the size and data model; size, model and row length throw until that has
 * happened. The cloned model doubles as the initialised flag, so a filter can be initialised only
 * once.
 */
#include "imaging/core/pipeline/image_filter.h"

#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <memory>

namespace Pixa {
namespace {

[[noreturn]] void fail(ImageFilter::Error code)
{
    // The error code is the index into this table, so its order must follow the enum's values.
    static const char* const messages[] = {
        "Init has not been called", "No valid inputs", "", "Too many connected inputs",
        "Init has already been called",
    };
    throwPixa<ImageFilterException>(messages[code], code);
}

}  // namespace

ImageFilter::ImageFilter()
    : m_dataModel(nullptr)
{
}

ImageFilter::~ImageFilter()
{
    delete m_dataModel;
}

// Before init the input is taken as it is, since there is no model to match yet; afterwards the
// filter's own model goes along to the other overload. A null input before init is refused with
// false.
bool ImageFilter::connect(RowProviderInterface*& input)
{
    if (isInitialised())
        return connect(input, m_dataModel);
    if (!input)
        return false;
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

// For a non-null input, false does not hand ownership back: the input is appended unconverted, and
// the caller must not delete it. The local copy of the pointer keeps the original at hand for
// that.
bool ImageFilter::adopt(RowProviderInterface* input, const DataModel& model)
{
    if (!input)
        return false;
    RowProviderInterface* converted = input;
    if (modelOfAdopted(input) && connect(converted, &model))
        return true;
    append(input);
    return false;
}

void ImageFilter::init(const Size& size)
{
    if (isInitialised())
        fail(kAlreadyInitialised);
    if (m_inputs.size() > 1)
        fail(kTooManyInputs);
    const DataModel* model = m_inputs.size() == 1 ? m_inputs[0]->dataModel() : nullptr;
    if (!model)
        fail(kNoValidInputs);
    // The clone belongs to this filter and is deleted with it, so the input's model may go away.
    // Assigning it before the size also means a clone that throws leaves the filter uninitialised.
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
    if (i < 0 || i >= numInputs())
        fail(kNoValidInputs);
    return m_inputs[i].get();
}

int ImageFilter::numInputs() const
{
    return static_cast<int>(m_inputs.size());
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
    return m_inputs.size() == 1 && isInitialised() && m_inputs[0]->size() == m_size;
}

bool ImageFilter::hasSpans()
{
    return passesThrough() && m_inputs[0]->hasSpans();
}

bool ImageFilter::getNextSpan(int& start, int& length)
{
    if (passesThrough())
        return m_inputs[0]->getNextSpan(start, length);
    // A resized row is reported as one full span: with a 200-pixel input and a 100-pixel filter
    // this gives start 0, length 100, matching numSpans() of 1. This branch returns true on every
    // call, so a loop cannot wait for false.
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
    if (m_inputs.size() == 1)
        m_inputs[0]->reset();
}

bool ImageFilter::isValid()
{
    // The empty case needs its own test because all_of is true for an empty list.
    if (m_inputs.empty() || !isInitialised())
        return false;
    return std::all_of(m_inputs.begin(), m_inputs.end(), [](const auto& in) { return in->isValid(); });
}

void ImageFilter::convertColor(ImagePixel& pixel)
{
    // Only the first input that is itself a filter gets the pixel, and it passes it on in the same
    // way. Without such an input the pixel stays unchanged.
    for (const auto& in : m_inputs)
        if (auto* filter = dynamic_cast<ImageFilter*>(in.get())) {
            filter->convertColor(pixel);
            return;
        }
}

void ImageFilter::append(RowProviderInterface* input)
{
    // Owned from here on, even when the room cannot grow.
    std::unique_ptr<RowProviderInterface> owned(input);
    m_inputs.push_back(std::move(owned));
}

}  // namespace Pixa
