// The georeference of the definition's image, as the edits move its pixels.
#include "enabler/override/def_imp_override.h"

VexiPixaDefImpImpRasterImageDef* enablerImplementationOf(const DrDbRasterImageDef* definition)
{
    for (RasterImageDefImp* imp = definition ? definition->imageImp() : nullptr; imp; imp = imp->nextImageImp())
        if (auto* mine = dynamic_cast<VexiPixaDefImpImpRasterImageDef*>(imp))
            return mine;
    return nullptr;
}

void VexiPixaDefImpImpRasterImageDef::followEdit(const DrGeMatrix2d* newToOld)
{
    // The state before the edit is what an undo of it finds.
    self()->assertWriteEnabled();
    if (newToOld)
        georeference_.follow(*newToOld);
    else
        georeference_.lose();
}
