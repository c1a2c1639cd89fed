// An application module for planora's tests that uses the object enabler's custom classes
// as other modules of the product do. Loaded first, it makes two custom definitions of the
// files in $CUSTOM_IMAGES_DIR with an entity each: three band files shown through a band
// assignment (bands 3, 1, 2 as red, green, blue), at (0, 0), and a USGS DEM coloured
// through the colour map "RELIEF" with hillshade, at (100, 0); one drawing unit a pixel.
// Loaded again under another name, it gives "RELIEF" other colours. Each time it writes the
// DEM's coloured pixels (red, green, blue rows) to dem-N.rgb in that folder, N counting
// from 1, for the test to compare the display with.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/module/colormap_callback.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/host_services.h"
#include "host/drdb/symbol_tables.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;
const char* const kScene = "L71017033_03320020610_";
int g_dumps = 0;
VexiColormapCallBack g_callback;
DrDbObjectId g_demDefinition;

std::string folder()
{
    const char* dir = std::getenv("CUSTOM_IMAGES_DIR");
    return dir ? dir : ".";
}

DrDbDatabase* working() { return s_pServices ? s_pServices->workingDatabase() : nullptr; }

// Ten classes from sea green to white; shifted gives them other colours.
void setColours(VexiDbColormap* map, bool shifted)
{
    Pixa::RgbColor colors[10];
    for (int k = 0; k < 10; ++k)
        colors[k] = shifted ? Pixa::RgbColor(std::uint8_t(250 - 20 * k), std::uint8_t(30 + 9 * k), 200, 255)
                            : Pixa::RgbColor(std::uint8_t(20 * k), std::uint8_t(120 + 12 * k), std::uint8_t(60 + 19 * k), 255);
    map->setColors(10, colors);
}

// The definition's colour-map image as RGB rows.
void dumpDem()
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, g_demDefinition, DrDb::kForRead) != Drft::eOk)
        return;
    auto* definition = static_cast<VexiDbRasterImageDef*>(object);
    const Pixa::Image* image = definition->colorMapImage(definition->getColorMapAt(0).id);
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    const auto* model = rep ? dynamic_cast<const Pixa::ColorModelInterface*>(rep->dataModel()) : nullptr;
    std::FILE* out = std::fopen((folder() + "/dem-" + std::to_string(++g_dumps) + ".rgb").c_str(), "wb");
    if (model && out) {
        Pixa::RgbModel rgb(32);
        std::unique_ptr<Pixa::RowProviderInterface> rows(
            model->getModelConversionTo(&rgb, rep->read(rep->size(), Pixa::Offset(0, 0))));
        Pixa::DataBuffer row(rows->bytesPerRow());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            for (int x = 0; x < rows->size().width; ++x)
                std::fwrite(row.data() + 4 * x, 1, 3, out);
        }
    }
    if (out)
        std::fclose(out);
    object->close();
}

// A custom definition of the files in the image dictionary, showing the record, with an
// entity of it in model space at the origin.
DrDbObjectId addShown(const char* name, const std::vector<std::string>& files, Record& record, double x)
{
    DrDbDatabase* db = working();
    DrDbObjectId dictionaryId, definitionId, entityId;
    DrDbRasterImageDef::createImageDictionary(db, dictionaryId);
    DrDbObject* object = nullptr;
    drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite);
    auto* definition = new VexiDbRasterImageDef;
    static_cast<DrDbDictionary*>(object)->setAt(name, definition, definitionId);
    object->close();
    DrArray<VexiRmCString> names;
    for (const std::string& file : files)
        names.append(VexiRmCString((folder() + "/" + file).c_str()));
    definition->setFileNames(names);
    definition->load();
    definition->setColorMap(record);
    static_cast<VexiCustomRasterImageDefImp*>(definition->ptrCustomImp())->setColormapCallBack(&g_callback);
    const Pixa::Size size = definition->colorMapSize(record.id);
    definition->close();

    DrDbBlockTable* blocks = nullptr;
    db->getSymbolTable(blocks, DrDb::kForRead);
    DrDbSymbolTableRecord* model = nullptr;
    blocks->getAt(kDrDbModelSpace, model, DrDb::kForWrite);
    blocks->close();
    auto* image = new VexiDbRasterImage;
    static_cast<DrDbBlockTableRecord*>(model)->appendDrDbEntity(entityId, image);
    model->close();
    image->setImageDefId(definitionId);
    image->setColormap(record.id);
    image->setOrientation({x, 0, 0}, {double(size.width), 0, 0}, {0, double(size.height), 0});
    image->close();
    return definitionId;
}

void makeImages()
{
    Record bands;
    bands.type = ColorMapImp::kBandAssignment;
    bands.bandCount = 3;
    bands.bandIndex[0] = 2;
    bands.bandIndex[1] = 0;
    bands.bandIndex[2] = 1;
    bands.channelFlags[0] = bands.channelFlags[1] = bands.channelFlags[2] = 1;
    std::strcpy(bands.name, "false colour");
    std::vector<std::string> files;
    for (int band = 1; band <= 3; ++band)
        files.push_back(std::string(kScene) + "B" + std::to_string(band) + "0.TIF");
    addShown("bands", files, bands, 0);

    DrDbObjectId mapId;
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap("RELIEF", mapId, true);
    setColours(map, false);
    map->setRanges(DrArray<double>());
    map->setInterpretation(VexiDbColormap::Interpretation(0));
    map->setDistribution(VexiDbColormap::Distribution(0));
    map->setPostProcess(VexiDbColormap::PostProcess(1));
    map->close();
    Record relief;
    relief.type = ColorMapImp::kPalette;
    std::strcpy(relief.name, "RELIEF");
    g_demDefinition = addShown("terrain", {"terrain.dem"}, relief, 100);
    dumpDem();
}

void recolour()
{
    DrDbObjectId mapId;
    VexiDbColormap* found = VexiDbColormap::openVexiDbColormap("RELIEF", mapId, false);
    if (!found)
        return;
    found->close();
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(mapId, DrDb::kForWrite);
    setColours(map, true);
    map->close();
    dumpDem();
}

}  // namespace

EXPORT int drrxGetApiVersion() { return kDrrxApiVersion; }

EXPORT int drrxEntryPoint(int message, void*)
{
    if (message != DrRx::kInitAppMsg)
        return 0;
    if (g_demDefinition.isNull())
        makeImages();
    else
        recolour();
    return 0;
}
