// The process services' default answers, their replacement, and the order in which the
// module's application makes and destroys its process singletons.
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/app/hooks.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/com/vexi_com_utils.h"
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/reactors/def_object_reactor_manager.h"
#include "hostext/framework/reactors/image_def_reactor_manager.h"
#include "hostext/framework/reactors/image_reactor_manager.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/database.h"
#include "tests/hostext/hostext_fixture.h"

#include <memory>

namespace {

using hostexttest::HostExtTest;

using Services = HostExtTest;

// Queries that would need an editor give error status 2 or a neutral value. What happens to an
// output argument differs from call to call, which is why the arguments below start with
// recognisable contents.
TEST_F(Services, TheEditorServicesAnswerAsIfThereWereNoEditor)
{
    VexiAppEditorServices editor;
    DrArray<DrDbObjectId> ids;
    // One id is put in first, so that an array left alone can be told from one that was emptied.
    ids.append(DrDbObjectId());
    EXPECT_EQ(editor.getCurrentSelectionSet(ids), Drft::ErrorStatus(2));
    EXPECT_EQ(ids.length(), 1) << "the array is left as it was";
    EXPECT_TRUE(editor.getCurrentVportId().isNull());
    EXPECT_EQ(editor.viewDirForCurrentViewport(), DrGeVector3d(0, 0, 1));
    EXPECT_EQ(editor.viewDirWcs(), DrGeVector3d(0, 0, 1));
    EXPECT_EQ(editor.commandActive(), 0);
    // The text starts non-empty to show that getCommandNames clears it even though it reports
    // failure, unlike the selection set above.
    VexiRmCString text("before");
    EXPECT_EQ(editor.getCommandNames(text), Drft::ErrorStatus(2));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(editor.activeCommandName(text), Drft::ErrorStatus(2));
    // Neither an empty nor a null name counts as active, although the active command's name is
    // itself empty here. The cast on nullptr lets the braced list settle on one element type,
    // const char*.
    for (const char* name : {static_cast<const char*>(""), "LINE", "line", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(editor.isActiveCommand(name));
    DrGeVector3d direction(1, 2, 3);
    EXPECT_FALSE(editor.baseCurveCommandActive());
    EXPECT_FALSE(editor.renderCommandActive(direction));
    // The three calls cover the text, floating-point and integer forms, and each is refused with
    // the same status.
    EXPECT_EQ(editor.setLispVar("a", "b"), Drft::ErrorStatus(2));
    EXPECT_EQ(editor.setLispVar("a", 1.5), Drft::ErrorStatus(2));
    EXPECT_EQ(editor.setLispVar("a", 3), Drft::ErrorStatus(2));
    // The point keeps its x and y and loses its z; there is no view to project through.
    EXPECT_EQ(editor.wcsToDcs(DrGePoint3d(1.5, -2.5, 9)), DrGePoint2d(1.5, -2.5));
    EXPECT_FALSE(editor.isWorldUCS());
    EXPECT_TRUE(editor.dwgTitled());

    VexiRmCString pattern;
    // The starting values 7 and true differ from all the defaults expected below, so an output
    // that was not written would show.
    double angle = 7, scale = 7, spacing = 7;
    bool doubled = true;
    editor.getHatchDefaults(nullptr, pattern, angle, scale, spacing, doubled);
    EXPECT_STREQ(pattern, "_U");
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(spacing, 1.0);
    EXPECT_FALSE(doubled);

    DrArray<DrDbDatabase*> databases;
    // With no working database the list stays empty; once the host names one, the list holds
    // exactly that one.
    editor.getActiveDatabases(databases);
    EXPECT_EQ(databases.length(), 0);
    auto working = std::make_unique<DrDbDatabase>();
    hosttest::servicesAnswers().workingDatabase = working.get();
    editor.getActiveDatabases(databases);
    // The reset comes before the checks, so that an assertion ending the test early does not leave
    // the host's answers pointing at a database that is about to be destroyed.
    hosttest::resetServicesAnswers();
    ASSERT_EQ(databases.length(), 1);
    EXPECT_EQ(databases[0], working.get());
}

// An editor knows the active command: isActiveCommand compares without regard to case.
TEST_F(Services, AnEditorThatKnowsTheCommandAnswersForIt)
{
    // The override replaces just the name query. isActiveCommand is inherited, so the result shows
    // that it asks through the virtual call.
    struct Editor : VexiAppEditorServices {
        Drft::ErrorStatus activeCommandName(VexiRmCString& name) override
        {
            name = "ImageCrop";
            return Drft::eOk;
        }
    } editor;
    EXPECT_TRUE(editor.isActiveCommand("IMAGECROP"));
    // One letter more is no match: the whole name is compared, not its beginning.
    EXPECT_FALSE(editor.isActiveCommand("IMAGECROPS"));
}

// Editor services another module registered under the service name win over the base
// services' own; without either there are none.
TEST_F(Services, RegisteredEditorServicesWin)
{
    EXPECT_EQ(VexiBaseServices::getEditorServices(), nullptr);
    VexiAppEditorServices::rxInit();
    VexiAppEditorServices other;
    // The dictionary is given the address of a local object, so the entry has to be removed before
    // the test returns.
    drrxServiceDictionary()->atPut(VexiAppEditorServices::serviceName(), &other);
    EXPECT_EQ(VexiBaseServices::getEditorServices(), &other);
    drrxServiceDictionary()->remove(VexiAppEditorServices::serviceName());
    VexiAppEditorServices::rxUnInit();
    // The registered object is not remembered: once its entry is gone, the lookup gives null
    // again.
    EXPECT_EQ(VexiBaseServices::getEditorServices(), nullptr);
}

// Lookups that would need the host answer with code 1, null or false, while a command is allowed
// even though nobody is there to ask.
TEST_F(Services, TheHostApplicationServicesAnswerAsIfThereWereNoHostApplication)
{
    VexiHostApplicationServices services;
    EXPECT_TRUE(services.isCommandAllowed(false));
    DrArray<DrDbDatabase*> databases;
    EXPECT_EQ(services.getDatabaseArray(databases), VexErrorCode(1));
    DrArray<VexiSentinel*> sentinels;
    EXPECT_EQ(services.getSentinelArray(sentinels), VexErrorCode(1));
    EXPECT_EQ(services.getSentinel(nullptr), nullptr);
    EXPECT_EQ(services.currentSentinel(), nullptr);
    EXPECT_EQ(services.queue(), nullptr);
    DrArray<DrDbObjectId> ids;
    EXPECT_FALSE(services.scanDatabase(nullptr, 0, nullptr, ids, false));
    VexiRmCString folder, file;
    EXPECT_EQ(services.getSaveFilePath(DrDbObjectId(), folder, file, true), VexErrorCode(1));
    EXPECT_EQ(services.save(DrDbObjectId(), file, folder, Vexi::DataOrganization(0), file), VexErrorCode(1));
    EXPECT_EQ(services.defaultUnits(), 5);
    EXPECT_EQ(services.unpublishedQuery(1, 2, 3, 4), 1);

    // Angles are shown in degrees; "%lf" has six decimals.
    VexiRmCString text;
    // Half of pi radians is 90 degrees. The returned text and the output argument hold the same
    // characters.
    EXPECT_STREQ(services.angleToStr(3.14159265358979323846 / 2, text, 0, 0), "90.000000");
    EXPECT_STREQ(text, "90.000000");
    // One radian is 57.29578 degrees. The arguments 2 and 8 leave the format alone: there are
    // still six decimals, here and in doubleToStr.
    EXPECT_STREQ(services.angleToStr(-1.0, text, 2, 8), "-57.295780");
    EXPECT_STREQ(services.doubleToStr(2.5, text, 2, 8), "2.500000");
    EXPECT_DOUBLE_EQ(Vexi::radiansToDegrees(3.14159265358979323846), 180.0);
}

TEST_F(Services, TheProgressMeterShowsNothingAndIsNeverCancelled)
{
    VexiHostApplicationProgressMeter meter;
    meter.setCallbackFunction(nullptr);
    // The request is refused with code 1 and the setting stays false, so the two calls agree.
    EXPECT_EQ(meter.setUseDrftProgressMeter(true), VexErrorCode(1));
    EXPECT_FALSE(meter.useDrftProgressMeter());
    EXPECT_FALSE(meter.start(VexiHostApplicationProgressMeter::MeterType(1), "text", 5));
    EXPECT_FALSE(meter.start(VexiHostApplicationProgressMeter::MeterType(0), 5));
    EXPECT_FALSE(meter.end());
}

// setService deletes the current object and owns the given one; null installs a fresh
// default, also when there was none.
template <typename Singleton>
void checkReplacement()
{
    // The count lives outside the object, in the caller's variable, because it is read after the
    // object has been deleted.
    struct Replacement : Singleton {
        explicit Replacement(int* deleted) : deleted_(deleted) {}
        ~Replacement() override { ++*deleted_; }
        int* deleted_;
    };
    // The check needs a clean start, so whatever ran before must have destroyed its singleton.
    EXPECT_EQ(Singleton::service(), nullptr);
    EXPECT_EQ(Singleton::setService(nullptr), VexErrorCode(0));
    Singleton* first = Singleton::service();
    ASSERT_NE(first, nullptr);
    Singleton::create();
    EXPECT_EQ(Singleton::service(), first) << "create makes one only when there is none";

    int deleted = 0;
    // Allocated with new because setService takes ownership and deletes it when it is replaced.
    auto* replacement = new Replacement(&deleted);
    EXPECT_EQ(Singleton::setService(replacement), VexErrorCode(0));
    EXPECT_EQ(Singleton::service(), replacement);
    // Installing the current object again must not delete it first, or service() would return a
    // dangling pointer; the count of 0 confirms that it survived.
    EXPECT_EQ(Singleton::setService(replacement), VexErrorCode(0)) << "installed again, it stays";
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(Singleton::setService(nullptr), VexErrorCode(0));
    EXPECT_EQ(deleted, 1);
    EXPECT_NE(Singleton::service(), nullptr);
    // Destroying leaves no object behind, which the first check of a later run relies on.
    Singleton::destroy();
    EXPECT_EQ(Singleton::service(), nullptr);
}

TEST_F(Services, ReplaceableSingletons)
{
    checkReplacement<VexiHostApplicationServices>();
    checkReplacement<VexiHostApplicationProgressMeter>();
}

// The module's application makes its process singletons in order and destroys them in
// the exact reverse; a progress meter another module installed first is left to it.
TEST_F(Services, ProcessSingletonsComeAndGoInOrder)
{
    VexiAppDbx* app = vexiIbApp();
    ASSERT_NE(app, nullptr);
    std::vector<std::string> trace;
    // The application writes "+name" and "-name" entries into this local vector, so the tracing
    // has to be switched off before the test returns.
    hostext::traceProcessSingletons(&trace);
    EXPECT_EQ(app->initApp(), DrRx::kRetOK);
    EXPECT_NE(VexiHostApplicationServices::service(), nullptr);
    EXPECT_NE(VexiHostApplicationProgressMeter::service(), nullptr);
    // A function rather than a stored list, because the instances are read again after exitApp,
    // when each must be null. The two replaceable services are checked separately through
    // service().
    const auto singletons = [] {
        return std::vector<const void*>{VexiUtils::instance(), VexiComUtils::instance(), VexiDatabaseReactorManager::instance(),
                                        VexiImageReactorManager::instance(), VexiImageDefReactorManager::instance(),
                                        VexiBaseReactorManager::instance(), VexiDefObjectReactorManager::instance(),
                                        VexiObjectListDbReactor::instance()};
    };
    for (const void* singleton : singletons())
        EXPECT_NE(singleton, nullptr);
    EXPECT_EQ(app->exitApp(), DrRx::kRetOK);
    for (const void* singleton : singletons())
        EXPECT_EQ(singleton, nullptr);
    // The order of creation. Some names, such as VexiRasterImageImpService, are checked through
    // the trace alone.
    const std::vector<std::string> made{"VexiUtils",
                                        "VexiComUtils",
                                        "VexiHostApplicationServices",
                                        "VexiHostApplicationProgressMeter",
                                        "VexiDatabaseReactorManager",
                                        "VexiImageReactorManager",
                                        "VexiImageDefReactorManager",
                                        "VexiBaseReactorManager",
                                        "VexiRasterImageImpService",
                                        "VexiRasterImageDefImpService",
                                        "VexiDefCreateImpReactor",
                                        "VexiImageCreateImpReactor",
                                        "VexiDefObjectReactorManager",
                                        "VexiObjectListDbReactor"};
    // The 14 names give 28 entries, from "+VexiUtils" to "+VexiObjectListDbReactor" and then from
    // "-VexiObjectListDbReactor" back to "-VexiUtils".
    std::vector<std::string> expected;
    for (const std::string& name : made)
        expected.push_back("+" + name);
    for (auto name = made.rbegin(); name != made.rend(); ++name)
        expected.push_back("-" + *name);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(VexiHostApplicationServices::service(), nullptr);
    EXPECT_EQ(VexiHostApplicationProgressMeter::service(), nullptr);

    // This time a meter exists before initApp. The same pointer is still installed after exitApp,
    // so the application neither replaced nor destroyed it.
    auto* installed = new VexiHostApplicationProgressMeter;
    VexiHostApplicationProgressMeter::setService(installed);
    app->initApp();
    app->exitApp();
    EXPECT_EQ(VexiHostApplicationProgressMeter::service(), installed);
    // Since the application left the meter alone, the test has to destroy it; otherwise a later
    // test would not start without one.
    VexiHostApplicationProgressMeter::destroy();
    hostext::traceProcessSingletons(nullptr);
}

}  // namespace
