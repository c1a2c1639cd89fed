// A colour map's new colours handed to the custom definition that shows it.
#include <cstring>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"

void VexiDbColormap::setModified(VexiDbColormap* colormap, VexiDbRasterImageDef* definition)
{
    if (!colormap)
        return;
    if (definition) {
        const VexiRmCString name = colormap->name();
        for (int i = 0; i < definition->numColorMaps(); ++i) {
            const VexiDbRasterImageDef::COLORMAPRECORD record = definition->getColorMapAt(i);
            if (std::strcmp(record.name, name) != 0)
                continue;
            if (ColorMapImp* imp = definition->ptrCustomImp()->colorMapImp(record.id)) {
                imp->invalidate();
                if (auto* palette = dynamic_cast<PaletteColorMapImp*>(imp))
                    palette->setColormap(colormap);
            }
            break;
        }
    }
    // The standard map is no drawing object: it was never opened.
    if (colormap != standardColormap())
        colormap->close();
}
