#pragma once
// The host extension module and the object enabler started by the host's linker over a
// working drawing, so that image definitions carry the module's implementation in front of
// their chains; TIFF fixtures made by ImageMagick; the raw pixels of an image; and a host
// application double with sentinels, open drawings and a TIFF writer for split images.
#include "formats/framework/module_functions.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/image_create.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/file_specifier.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/start_up_fixture.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostexttest {

// The rows of the image as stored, one after the other.
inline std::vector<std::uint8_t> storedPixels(const Pixa::Image& image)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return {};
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(rep->size(), Pixa::Offset()));
    Pixa::DataBuffer row(rows->bytesPerRow());
    std::vector<std::uint8_t> out;
    for (int y = 0; y < rep->size().height; ++y) {
        rows->getNextRow(row);
        out.insert(out.end(), row.data(), row.data() + rows->bytesPerRow());
    }
    return out;
}

inline Pixa::FileSpecifier specifierOf(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::StringBuffer(int(path.size()) + 1, path.c_str(), Pixa::StringBuffer::kAscii),
                               Pixa::FileSpecifier::kPath);
}

// The codec library's TIFF codec.
inline Pixa::ImageFormatCodec* tiffCodec()
{
    for (int i = 0; i < getFormatCodecCount(); ++i) {
        Pixa::ImageFormatCodec* codec = getFormatCodec(i);
        Pixa::StringBuffer text;
        if (codec && (codec->getFormatText(0, text), std::string(text.c_str()) == "TIF"))
            return codec;
    }
    return nullptr;
}

// What the product's main module would be for the edits: it names the open drawings, keeps
// a sentinel per drawing, and writes a split image to the file it chose as a TIFF.
class HostApplicationDouble : public VexiHostApplicationServices {
public:
    void addDrawing(DrDbDatabase* db)
    {
        auto sentinel = std::make_unique<VexiSentinel>(db);
        sentinel->addObjectList(DrDbRasterImageDef::desc(), nullptr, 0, true);
        sentinel->addObjectList(DrDbRasterImage::desc(), nullptr, 0, true);
        drawings.push_back(db);
        sentinels[db] = std::move(sentinel);
    }
    // The definitions of the drawing's image dictionary, as the product's module finds
    // them for the sentinels' lists of definitions.
    bool scanDatabase(DrDbDatabase* db, uint32_t, DrRxClass* cls, DrArray<DrDbObjectId>& ids, bool) override
    {
        if (!cls || !cls->isDerivedFrom(DrDbRasterImageDef::desc()))
            return false;
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, DrDbRasterImageDef::imageDictionary(db), DrDb::kForRead) != Drft::eOk)
            return false;
        if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
            std::unique_ptr<DrDbDictionaryIterator> entries(dictionary->newIterator());
            for (; !entries->done(); entries->next())
                ids.append(entries->objectId());
        }
        object->close();
        return true;
    }
    // The entities of the class in the block, for the sentinels' lists of entities.
    void scanBlockTable(DrDbBlockTableRecord* record, DrRxClass* cls, DrArray<DrDbObjectId>& ids, bool) override
    {
        DrDbBlockTableRecordIterator* entities = nullptr;
        if (!record || record->newIterator(entities) != Drft::eOk)
            return;
        std::unique_ptr<DrDbBlockTableRecordIterator> owned(entities);
        for (; !entities->done(); entities->step()) {
            DrDbEntity* entity = nullptr;
            if (entities->getEntity(entity, DrDb::kForRead) != Drft::eOk)
                continue;
            if (!cls || entity->isKindOf(cls))
                ids.append(entity->objectId());
            entity->close();
        }
    }
    VexErrorCode getDatabaseArray(DrArray<DrDbDatabase*>& databases) override
    {
        for (DrDbDatabase* db : drawings)
            databases.append(db);
        return eOk;
    }
    VexiSentinel* getSentinel(const DrDbDatabase* db) override
    {
        const auto found = sentinels.find(db);
        return found == sentinels.end() ? nullptr : found->second.get();
    }
    VexErrorCode getSaveFilePath(DrDbObjectId, VexiRmCString& path, VexiRmCString& format, bool) override
    {
        ++questions;
        if (savePath.empty())
            return VexErrorCode(1);
        path = savePath.c_str();
        format = "TIF";
        return eOk;
    }
    VexErrorCode getSaveInfo(DrDbObjectId, VexiImageWriteInfo&) override { return eOk; }
    VexErrorCode updateScreen(const DrDbExtents& area) override
    {
        redrawn.push_back(area);
        return eOk;
    }
    VexErrorCode save(DrDbObjectId definitionId, const VexiRmCString& fileName, const VexiRmCString&,
                      Vexi::DataOrganization, const VexiRmCString&) override
    {
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false);
        if (!imp)
            return VexErrorCode(15);
        std::unique_ptr<Pixa::Image> image(imp->imageCopyA(1));
        imp->close();
        if (!image)
            return VexErrorCode(-17);
        Pixa::ImageRep* rep = Pixa::Image::rep(*image);
        Pixa::FileWriteDescriptor writer(tiffCodec());
        writer.setFileSpecifier(specifierOf(static_cast<const char*>(fileName)));
        writer.createFrame(*rep->dataModel(), rep->size());
        writer.write(rep->read(rep->size(), Pixa::Offset()));
        savedDefinition = definitionId;
        return eOk;
    }

    std::vector<DrDbDatabase*> drawings;
    std::map<const DrDbDatabase*, std::unique_ptr<VexiSentinel>> sentinels;
    std::string savePath;
    int questions = 0;
    DrDbObjectId savedDefinition;
    // The areas the edits asked to have redrawn, in order.
    std::vector<DrDbExtents> redrawn;
};

class RasterModuleTest : public StartUpTest {
protected:
    void SetUp() override
    {
        StartUpTest::SetUp();
        ASSERT_TRUE(load(kModule)) << linker->lastError();
        drawing = std::make_unique<TestDrawing>();
    }
    void TearDown() override
    {
        // A services double's sentinels go while their drawings are still there.
        if (VexiHostApplicationServices::service())
            VexiHostApplicationServices::setService(nullptr);
        other.reset();
        drawing.reset();
        StartUpTest::TearDown();
    }

    // Installs a host application double that knows the working drawing (and the others
    // given); the module owns it.
    HostApplicationDouble* installHostApplication(std::vector<DrDbDatabase*> more = {})
    {
        // Installed first: the sentinels fill their lists through it.
        auto* services = new HostApplicationDouble;
        VexiHostApplicationServices::setService(services);
        services->addDrawing(db());
        for (DrDbDatabase* extra : more)
            services->addDrawing(extra);
        return services;
    }

    // A TIFF ImageMagick writes with the arguments, in the test's folder.
    std::string makeTiff(const std::string& name, const std::string& arguments)
    {
        const std::string path = file(name);
        const std::string command = "/usr/bin/convert " + arguments + " '" + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // The file as a definition and an entity of the working drawing, loaded.
    DrDbObjectId attach(const std::string& path, VexErrorCode expected = eOk)
    {
        VexiImageCreate builder(db());
        EXPECT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk) << path;
        DrDbObjectId entity;
        EXPECT_EQ(builder.create(entity, true), expected) << path;
        return entity;
    }

    DrDbObjectId definitionOf(const DrDbObjectId& entity)
    {
        DrDbObjectId definition;
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead,
                                       [&](DrDbRasterImage* image) { definition = image->imageDefId(); });
        return definition;
    }

    // The pixels of the definition's image as the chain holds them now.
    std::vector<std::uint8_t> definitionPixels(const DrDbObjectId& definition)
    {
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
        if (!imp)
            return {};
        Pixa::Image* image = imp->imageA();
        std::vector<std::uint8_t> pixels = image ? storedPixels(*image) : std::vector<std::uint8_t>();
        imp->close();
        return pixels;
    }

    DrDbDatabase* db() { return drawing->db.get(); }

    std::unique_ptr<TestDrawing> drawing;
    // A second open drawing, for the tests that need one.
    std::unique_ptr<DrDbDatabase> other;
};

}  // namespace hostexttest
