#pragma once
// Connecting an input that a filter has taken over, as it is or in the filter's terms. A
// filter whose input cannot be connected does not keep it: the input is deleted at once,
// so that the filter still owns everything it was handed and never pulls rows it cannot
// read.

#include "imaging/core/pipeline/image_filter.h"

namespace PixaFilters {

// True when input is connected converted to model (or as it is, when it is already in
// model's terms). False for a null input or one without a model or conversion, which is
// then deleted.
inline bool connectConvertedOrDrop(Pixa::ImageFilter& filter, Pixa::RowProviderInterface* input,
                                   const Pixa::DataModel& model)
{
    if (!input)
        return false;
    const Pixa::DataModel* own = nullptr;
    try {
        own = input->dataModel();
    } catch (...) {
        delete input;
        throw;
    }
    Pixa::RowProviderInterface* converted = input;
    if (own && filter.connect(converted, &model))
        return true;
    delete input;
    return false;
}

// For a filter not yet initialised: connects input as it is and answers its model. Null
// for a null input or one without a model, which is then deleted.
inline const Pixa::DataModel* connectAsIs(Pixa::ImageFilter& filter, Pixa::RowProviderInterface* input)
{
    if (!input)
        return nullptr;
    const Pixa::DataModel* model = nullptr;
    try {
        model = input->dataModel();
    } catch (...) {
        delete input;
        throw;
    }
    if (!model) {
        delete input;
        return nullptr;
    }
    filter.connect(input);
    return model;
}

}  // namespace PixaFilters
