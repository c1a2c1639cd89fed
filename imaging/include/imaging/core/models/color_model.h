#pragma once
// What a colour model knows beyond its pixel layout: which other colour models it can
// convert to or from, and how; it builds the conversion filter on request.

#include "imaging/core/values/data_model.h"

namespace Pixa {

class RowProviderInterface;

class TEV_IMAGING_API ColorModelInterface {
public:
    virtual ~ColorModelInterface();
    virtual bool canConvertTo(const ColorModelInterface* target) const = 0;
    // A new filter that owns input and delivers its rows in target's terms, or input
    // itself when this model builds no filter for the pair.
    virtual RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                                       RowProviderInterface* input) const = 0;
    virtual bool canConvertFrom(const ColorModelInterface* source) const = 0;
    virtual RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                         RowProviderInterface* input) const = 0;

protected:
    // The data model type of another colour model; -1 when it is not a data model.
    static int modelTypeOf(const ColorModelInterface* model);
};

}  // namespace Pixa
