#pragma once
// The object enabler loaded by the host's linker and the host extension module's process
// singletons and creators made as its start makes them (the module itself cannot start
// twice in one mapping), over a working drawing of the test's own that goes first.
#include "test_paths.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/raster/objects/imp_raster_image.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/objects/imp_services.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace hostexttest {

class ImageChainTest : public HostExtTest {
protected:
    static constexpr const char* kEnablerApp = "VexiPixaDefImp";

    void SetUp() override
    {
        HostExtTest::SetUp();
        hosttest::setAppFile(kEnablerApp, HOSTEXT_ENABLER_MODULE);
        ASSERT_TRUE(linker->loadApp(kEnablerApp, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
        ASSERT_EQ(vexiIbApp()->initApp(), DrRx::kRetOK);
        drawing = std::make_unique<TestDrawing>();
    }
    void TearDown() override
    {
        drawing.reset();
        if (VexiRasterImageDefImpService::instance())
            vexiIbApp()->exitApp();
        while (linker->isAppLoaded(kEnablerApp) && linker->unloadApp(kEnablerApp, false)) {
        }
        hosttest::setAppFile(kEnablerApp, "");
        HostExtTest::TearDown();
        EXPECT_EQ(hosttest::liveImageImplementations(), 0) << "implementations left alive";
    }

    DrDbDatabase* db() const { return drawing->db.get(); }

    // A new definition in the drawing's image dictionary, closed.
    DrDbObjectId addDefinition(const std::string& name, const std::string& file = "")
    {
        DrDbObjectId dictionaryId, id;
        EXPECT_EQ(DrDbRasterImageDef::createImageDictionary(db(), dictionaryId), Drft::eOk);
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite), Drft::eOk);
        auto* dictionary = static_cast<DrDbDictionary*>(object);
        auto* definition = new DrDbRasterImageDef;
        EXPECT_EQ(dictionary->setAt(name.c_str(), definition, id), Drft::eOk);
        if (!file.empty()) {
            EXPECT_EQ(definition->setSourceFileName(file.c_str()), Drft::eOk);
        }
        definition->close();
        dictionary->close();
        return id;
    }

    // An entity of the definition in model space, closed.
    DrDbObjectId addEntity(DrDbObjectId definitionId)
    {
        auto* entity = new DrDbRasterImage;
        EXPECT_EQ(entity->setImageDefId(definitionId), Drft::eOk);
        return drawing->append(entity);
    }

    template <typename T>
    T* open(DrDbObjectId id, DrDb::OpenMode mode)
    {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, mode), Drft::eOk);
        return dynamic_cast<T*>(object);
    }

    // The ids of the chain's implementations, front first.
    template <typename Owner>
    static std::vector<std::string> chainIds(const Owner* owner)
    {
        std::vector<std::string> ids;
        for (auto* imp = owner->imageImp(); imp; imp = imp->nextImageImp()) {
            if constexpr (std::is_same_v<Owner, DrDbRasterImageDef>)
                ids.push_back(imp->rasterImageDefImpID());
            else
                ids.push_back(imp->rasterImageImpID());
        }
        return ids;
    }

    std::unique_ptr<TestDrawing> drawing;
    DrRxDynamicLinker* linker = drrxDynamicLinker();
};

}  // namespace hostexttest
