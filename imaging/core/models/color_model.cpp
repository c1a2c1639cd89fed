#include "imaging/core/models/color_model.h"

namespace Pixa {

ColorModelInterface::~ColorModelInterface() = default;

int ColorModelInterface::modelTypeOf(const ColorModelInterface* model)
{
    const auto* described = dynamic_cast<const DataModel*>(model);
    return described ? described->dataModelType() : -1;
}

}  // namespace Pixa
