// The object enabler's records of a standard image definition and of a colour map, read from
// whatever a drawing file, an undo, a purge or a wblock record, or the exchange text holds.
// A definition's read either fails with the filer's status and changes nothing of the
// definition, or succeeds; a colour map's keeps its colour count within its table whatever
// it read; and what either writes to a drawing file it reads back.
//
// Input: a byte choosing the record (0 drawing file, 1 undo, 2 id translation, 3 purge,
// 4 wblock, 5 exchange text of a definition; 6 drawing file, 7 exchange text of a colour
// map; 8 drawing file, 9 undo, 10 id translation, 11 exchange text of a custom image
// entity), a byte choosing the drawing version (odd: 21, even: 25),
// then the record: a drawing filer's items as they are, or exchange groups, each a byte
// choosing the group code, then its value (texts a length byte and the bytes, integers
// four bytes, points two doubles). Filers in memory carrying addresses are not read:
// their addresses never come from outside.
#include <cstdint>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/entity/raster_image_imp.h"
#include "enabler/override/def_imp_override.h"
#include "enabler_record_fuzz_p.h"
#include "host/drdb/extents.h"
#include "host/drdb/output.h"

namespace {

using fuzzrecord::appendGroups;
using fuzzrecord::fail;
using fuzzrecord::Input;

DrDbDatabase* g_drawing = nullptr;

constexpr DrDb::FilerType kTypes[] = {DrDb::kFileFiler, DrDb::kUndoFiler, DrDb::kIdXlateFiler, DrDb::kPurgeFiler,
                                      DrDb::kWblockCloneFiler};
constexpr short kGroups[] = {100, 90, 1, 10, 11, 280, 281, 330, 5, 40};
constexpr short kImageGroups[] = {90, 10, 11, 12, 13, 70, 71, 91, 14, 280, 281, 282, 283, 340, 360, 1};

VexiPixaDefImpImpRasterImageDef* overrideOf(DrDbRasterImageDef* definition)
{
    for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
        if (auto* mine = dynamic_cast<VexiPixaDefImpImpRasterImageDef*>(imp))
            return mine;
    return nullptr;
}

VexiDbImpRasterImage* customOf(DrDbRasterImage* image)
{
    for (RasterImageImp* imp = image->imageImp(); imp; imp = imp->nextImageImp())
        if (auto* mine = dynamic_cast<VexiDbImpRasterImage*>(imp))
            return mine;
    fail("no custom implementation in the image's chain");
}

// A custom image entity read from the record: what it then holds goes to a drawing file
// and comes back the same. Its ids name objects of the harness's drawing or nothing.
void readImage(int kind, int version, Input record)
{
    VexiDbRasterImage image;
    Drft::ErrorStatus status;
    if (kind == 11) {
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler, version);
        DrDbDxfMemoryFiler::Item marker{100, RTSTR, {}, 0, "VexiDbRasterImage"};
        filer.appendItem(marker);
        appendGroups(filer, record, kImageGroups);
        status = customOf(&image)->dxfInFields(&filer);
    } else {
        constexpr DrDb::FilerType types[] = {DrDb::kFileFiler, DrDb::kUndoFiler, DrDb::kIdXlateFiler};
        DrDbDwgMemoryFiler filer(types[kind - 8], version);
        filer.setBytes(std::vector<std::uint8_t>(record.data, record.data + record.size));
        status = customOf(&image)->dwgInFields(&filer);
    }
    for (auto value : {image.brightness(), image.contrast(), image.fade()})
        if (value < 0 || value > 100)
            fail("a percentage outside 0 to 100");
    if (status != Drft::eOk)
        return;
    DrDbDwgMemoryFiler file(DrDb::kFileFiler, version);
    if (customOf(&image)->dwgOutFields(&file) != Drft::eOk)
        fail("an image read does not write");
    file.rewind();
    VexiDbRasterImage copy;
    if (customOf(&copy)->dwgInFields(&file) != Drft::eOk || !file.atEnd())
        fail("what an image wrote does not read back");
    DrDbDwgMemoryFiler again(DrDb::kFileFiler, version);
    customOf(&copy)->dwgOutFields(&again);
    if (again.bytes() != file.bytes())
        fail("an image read back writes otherwise");
    DrArray<DrGePoint3d> vertices;
    DrDbExtents extents;
    copy.getVertices(vertices);
    copy.getGeomExtents(extents);
}

// A colour map read from the record: its count stays within the table, and what it holds
// then goes to a drawing file and comes back the same.
void readColormap(int kind, int version, Input record)
{
    VexiDbColormap map;
    Drft::ErrorStatus status;
    if (kind == 7) {
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler, version);
        appendGroups(filer, record, kGroups);
        status = map.dxfInFields(&filer);
    } else {
        DrDbDwgMemoryFiler filer(DrDb::kFileFiler, version);
        filer.setBytes(std::vector<std::uint8_t>(record.data, record.data + record.size));
        status = map.dwgInFields(&filer);
    }
    Pixa::RgbColor colors[VexiDbColormap::kMaxColors];
    const int count = map.getColors(colors);
    if (count < 0 || count > VexiDbColormap::kMaxColors || count != map.colorCount())
        fail("a colour count outside the table");
    if (status != Drft::eOk)
        return;
    DrDbDwgMemoryFiler file(DrDb::kFileFiler, version);
    if (map.dwgOutFields(&file) != Drft::eOk)
        fail("a colour map read does not write");
    file.rewind();
    VexiDbColormap copy;
    if (copy.dwgInFields(&file) != Drft::eOk || !file.atEnd())
        fail("what a colour map wrote does not read back");
    DrDbDwgMemoryFiler again(DrDb::kFileFiler, version);
    copy.dwgOutFields(&again);
    if (again.bytes() != file.bytes())
        fail("a colour map read back writes otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_drawing = fuzzrecord::startEnabler();
    VexiDbRasterImage::rxInit();
    // Definitions for the images' ids to name.
    for (int i = 0; i < 2; ++i) {
        DrDbObjectId id;
        auto* definition = new DrDbRasterImageDef;
        g_drawing->addDrDbObject(id, definition);
        definition->close();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int kind = data[0] % 12;
    const int version = data[1] & 1 ? 21 : 25;
    Input record{data + 2, size - 2};
    if (kind >= 8) {
        readImage(kind, version, record);
        return 0;
    }
    if (kind >= 6) {
        readColormap(kind, version, record);
        return 0;
    }

    DrDbRasterImageDef definition;
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(&definition);
    if (!imp)
        fail("no override in the definition's chain");
    const std::string before = definition.sourceFileName();
    Drft::ErrorStatus status;
    if (kind == 5) {
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler, version);
        appendGroups(filer, record, kGroups);
        status = imp->dxfInFields(&filer);
    } else {
        DrDbDwgMemoryFiler filer(kTypes[kind], version);
        filer.setBytes(std::vector<std::uint8_t>(record.data, record.data + record.size));
        status = imp->dwgInFields(&filer);
        if (status == Drft::eFilerError && definition.sourceFileName() != before)
            fail("a record that did not read changed the source name");
    }
    if (status != Drft::eOk)
        return 0;

    // What the definition now holds goes to a drawing file and comes back the same.
    DrDbDwgMemoryFiler file(DrDb::kFileFiler, version);
    if (imp->dwgOutFields(&file) != Drft::eOk)
        fail("a definition read does not write");
    DrDbRasterImageDef copy;
    file.rewind();
    if (overrideOf(&copy)->dwgInFields(&file) != Drft::eOk || !file.atEnd())
        fail("what a definition wrote does not read back");
    if (std::string(copy.sourceFileName()) != definition.sourceFileName())
        fail(("the source name did not come back: [" + std::string(definition.sourceFileName()) + "] [" + copy.sourceFileName() + "]").c_str());
    hosttest::clearCommandLine();
    return 0;
}
