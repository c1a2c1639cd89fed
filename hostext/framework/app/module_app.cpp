// The module's application, its MFC application object, the module globals and the
// host's entry points.
#include "hostext/framework/app/module_app.h"

#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/app/base_event_reactor.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/app/hooks.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/module_app_p.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/com/vexi_com_utils.h"
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/reactors/def_object_reactor_manager.h"
#include "hostext/framework/reactors/image_def_reactor_manager.h"
#include "hostext/framework/reactors/image_reactor_manager.h"
#include "hostext/framework/stream/vexi_gi_capture.h"
#include "hostext/framework/stream/vexi_stream_drgi.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/db_color.h"
#include "hostext/raster/objects/imp_raster_image.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/objects/imp_services.h"
#include "hostext/raster/objects/kv_frame.h"
#include "imaging/core/values/exceptions.h"

#include <iterator>

namespace hostext {

// Owned by the MFC application object below, which sets it in InitInstance and deletes it in
// ExitInstance. Outside that span it is null, so the entry points test it before use.
VexiAppDbx* g_moduleApp = nullptr;
HINSTANCE g_moduleInstance = nullptr;

}  // namespace hostext

namespace {

// Borrowed from the caller of traceProcessSingletons, who must pass null before the list is
// destroyed.
std::vector<std::string>* g_singletonTrace = nullptr;

// The module's runtime classes in the order the host learns them; each is removed in the
// exact reverse, so a class always goes after the classes derived from it. The places of
// classes the module does not have yet are kept as comments.
struct RuntimeClass {
    void (*registerClass)();
    void (*removeClass)();
};
// A new class must stand after its parent: VexiIbApp names VexiAppDbx as its parent and so follows
// it. One row serves both directions, which keeps registration and removal in step.
const RuntimeClass kRuntimeClasses[] = {
    {&VexiAppDictionary::rxInit, &VexiAppDictionary::rxUnInit},
    {&VexiBaseEventReactor::rxInit, &VexiBaseEventReactor::rxUnInit},
    {&VexiGiContext::rxInit, &VexiGiContext::rxUnInit},
    {&VexiGiSubEntityTraits::rxInit, &VexiGiSubEntityTraits::rxUnInit},
    {&VexiGiViewportDraw::rxInit, &VexiGiViewportDraw::rxUnInit},
    {&VexiGiViewport::rxInit, &VexiGiViewport::rxUnInit},
    {&VexiGiWorldDraw::rxInit, &VexiGiWorldDraw::rxUnInit},
    {&VexiGiViewportGeometry::rxInit, &VexiGiViewportGeometry::rxUnInit},
    {&VexiGiWorldGeometry::rxInit, &VexiGiWorldGeometry::rxUnInit},
    {&VexiStreamDrft::rxInit, &VexiStreamDrft::rxUnInit},
    {&VexiStreamDrGi::rxInit, &VexiStreamDrGi::rxUnInit},
    {&VexiAppDbx::rxInit, &VexiAppDbx::rxUnInit},
    {&VexiBaseServices::rxInit, &VexiBaseServices::rxUnInit},
    {&VexiAppEditorServices::rxInit, &VexiAppEditorServices::rxUnInit},
    {&VexiIbApp::rxInit, &VexiIbApp::rxUnInit},
    {&C_KV_Frame::rxInit, &C_KV_Frame::rxUnInit},
    {&VexiImageReactorManager::rxInit, &VexiImageReactorManager::rxUnInit},
    {&VexiImageDefReactorManager::rxInit, &VexiImageDefReactorManager::rxUnInit},
    {&VexiDatabaseReactorManager::rxInit, &VexiDatabaseReactorManager::rxUnInit},
    {&VexiDbColor::rxInit, &VexiDbColor::rxUnInit},
    {&VexiDefObjectReactorManager::rxInit, &VexiDefObjectReactorManager::rxUnInit},
};

// The progress meter is made here only when no other module installed one first, and
// destroyed only while it is still the one made here: callers use it without asking.
VexiHostApplicationProgressMeter* g_defaultMeter = nullptr;

void createDefaultMeter()
{
    // A meter that is already installed stays in use. g_defaultMeter then remains null, which
    // later tells destroyDefaultMeter that there is nothing of this module's to destroy.
    if (VexiHostApplicationProgressMeter::service())
        return;
    VexiHostApplicationProgressMeter::create();
    g_defaultMeter = VexiHostApplicationProgressMeter::service();
}

void destroyDefaultMeter()
{
    // The remembered pointer is only compared, not followed. If another module has put its own
    // meter in place since, the two differ and that meter is left standing.
    if (g_defaultMeter && VexiHostApplicationProgressMeter::service() == g_defaultMeter)
        VexiHostApplicationProgressMeter::destroy();
    g_defaultMeter = nullptr;
}

// The process singletons in the order they are made; they are destroyed in the reverse.
// The places of singletons the module does not have yet are kept as comments.
struct ProcessSingleton {
    // Used only for the trace; the meter's row therefore shows the class name although its
    // functions are the two wrappers above.
    const char* name;
    void (*create)();
    void (*destroy)();
};
// initApp and exitApp use the two Imp services and the two create reactors from this table, so
// those rows must be made before the creators are added and destroyed after they are removed.
const ProcessSingleton kProcessSingletons[] = {
    {"VexiUtils", &VexiUtils::create, &VexiUtils::destroy},
    {"VexiComUtils", &VexiComUtils::create, &VexiComUtils::destroy},
    {"VexiHostApplicationServices", &VexiHostApplicationServices::create, &VexiHostApplicationServices::destroy},
    {"VexiHostApplicationProgressMeter", &createDefaultMeter, &destroyDefaultMeter},
    {"VexiDatabaseReactorManager", &VexiDatabaseReactorManager::create, &VexiDatabaseReactorManager::destroy},
    {"VexiImageReactorManager", &VexiImageReactorManager::create, &VexiImageReactorManager::destroy},
    {"VexiImageDefReactorManager", &VexiImageDefReactorManager::create, &VexiImageDefReactorManager::destroy},
    {"VexiBaseReactorManager", &VexiBaseReactorManager::create, &VexiBaseReactorManager::destroy},
    {"VexiRasterImageImpService", &VexiRasterImageImpService::create, &VexiRasterImageImpService::destroy},
    {"VexiRasterImageDefImpService", &VexiRasterImageDefImpService::create, &VexiRasterImageDefImpService::destroy},
    {"VexiDefCreateImpReactor", &VexiDefCreateImpReactor::create, &VexiDefCreateImpReactor::destroy},
    {"VexiImageCreateImpReactor", &VexiImageCreateImpReactor::create, &VexiImageCreateImpReactor::destroy},
    {"VexiDefObjectReactorManager", &VexiDefObjectReactorManager::create, &VexiDefObjectReactorManager::destroy},
    {"VexiObjectListDbReactor", &VexiObjectListDbReactor::create, &VexiObjectListDbReactor::destroy},
};

void trace(char sign, const char* name)
{
    // The name is made a std::string first, because a char added to a plain character pointer
    // would move the pointer instead of joining text. '+' and "VexiUtils" give "+VexiUtils".
    if (g_singletonTrace)
        g_singletonTrace->push_back(sign + std::string(name));
}

}  // namespace

VEXI_DEFINE_RX_MEMBERS(VexiIbApp, "VexiAppDbx")

VexiIbApp::VexiIbApp(HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule)
    : VexiAppDbx("VexiIb", moduleInstance, extensionModule)
{
}

VexiIbApp::~VexiIbApp() = default;

// Makes the singletons in table order, then adds this module's creators for image definitions and
// images to the Imp services. The creators found there before are kept as the next ones, so
// exitApp can hand them back.
DrRx::AppRetCode VexiIbApp::initApp()
{
    drrxRegisterAppMDIAware(m_drftAppPtr);
    for (const ProcessSingleton& singleton : kProcessSingletons) {
        singleton.create();
        trace('+', singleton.name);
    }
    RasterImageDefImpCreator previousDefinitionCreator = nullptr;
    // The services and reactors used from here on exist only because the loop above has made them.
    // The previous creator comes back through the third argument, which starts as null.
    VexiRasterImageDefImpService::instance()->addCreateImp(VexiRmCString(VexiImpRasterImageDef::kImpId),
                                                           &VexiImpRasterImageDef::create, previousDefinitionCreator,
                                                           VexiDefCreateImpReactor::instance());
    RasterImageImpCreator previousImageCreator = nullptr;
    VexiRasterImageImpService::instance()->addCreateImp(VexiRmCString(VexiImpRasterImage::kImpId),
                                                        &VexiImpRasterImage::create, previousImageCreator,
                                                        VexiImageCreateImpReactor::instance());
    // Stored in the implementation classes rather than in this object; exitApp reads both back
    // through createNextImpPtr.
    VexiImpRasterImageDef::setCreateNextImpPtr(previousDefinitionCreator);
    VexiImpRasterImage::setCreateNextImpPtr(previousImageCreator);
    return DrRx::kRetOK;
}

// Undoes initApp backwards: the image creator goes first, then the definition creator, then the
// singletons. The creators must leave while the services and their reactors still stand.
DrRx::AppRetCode VexiIbApp::exitApp()
{
    // A missing service is skipped, so the singletons below are still destroyed.
    if (VexiRasterImageImpService* images = VexiRasterImageImpService::instance())
        images->removeCreateImp(&VexiImpRasterImage::create, VexiImpRasterImage::createNextImpPtr(),
                                VexiImageCreateImpReactor::instance());
    if (VexiRasterImageDefImpService* definitions = VexiRasterImageDefImpService::instance())
        definitions->removeCreateImp(&VexiImpRasterImageDef::create, VexiImpRasterImageDef::createNextImpPtr(),
                                     VexiDefCreateImpReactor::instance());
    // The last one made goes first: VexiObjectListDbReactor opens the sequence and VexiUtils
    // closes it, so a singleton may rely on those above it in the table until its own end.
    for (auto singleton = std::rbegin(kProcessSingletons); singleton != std::rend(kProcessSingletons); ++singleton) {
        singleton->destroy();
        trace('-', singleton->name);
    }
    return DrRx::kRetOK;
}

DrRx::AppRetCode VexiIbApp::initDwg()
{
    // The host's working drawing is the one that came in, read with its images loaded.
    VexiImpRasterImageDef::applyRecordedColors(nullptr);
    return DrRx::kRetOK;
}

// Appended, so names already in the caller's list are kept.
void VexiIbApp::getRequiredModules(DrArray<VexiRmCString>& names) { names.append(VexiRmCString("VexiPixaDefImp")); }

void VexiIbApp::registerClasses()
{
    for (const RuntimeClass& runtimeClass : kRuntimeClasses)
        runtimeClass.registerClass();
}

void VexiIbApp::unRegisterClasses()
{
    for (auto runtimeClass = std::rbegin(kRuntimeClasses); runtimeClass != std::rend(kRuntimeClasses); ++runtimeClass)
        runtimeClass->removeClass();
}

void VexiIbApp::registerServices() { VexiBaseServices::registerService(this); }

// Drops only this application's share; the services stay while another application is still
// registered with them.
void VexiIbApp::unRegisterServices() { VexiBaseServices::unRegisterService(this); }

namespace {

// The module's MFC application object: it makes the module's application when the module
// is mapped and deletes it when the module goes.
class CVexiIbApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        hostext::g_moduleInstance = m_hInstance;
        // The extension module record is set up before the application is made, because the
        // constructor below receives its address.
        AfxInitExtensionModule(m_extensionModule, m_hInstance);
        hostext::g_moduleApp = new VexiIbApp(hostext::g_moduleInstance, &m_extensionModule);
        return CWinApp::InitInstance();
    }

    int ExitInstance() override
    {
        // The application goes before the MFC base class winds up. Once the pointer is null, a
        // late host message gets kRetError from drrxEntryPoint instead of reaching a deleted
        // object.
        delete hostext::g_moduleApp;
        hostext::g_moduleApp = nullptr;
        hostext::g_moduleInstance = nullptr;
        return CWinApp::ExitInstance();
    }

private:
    // Held as a member so that it outlives the module's application, which was given its address.
    AFX_EXTENSION_MODULE m_extensionModule{};
};

}  // namespace

VEXI_MODULE_APP(CVexiIbApp)

VexiAppDbx* vexiIbApp() { return hostext::g_moduleApp; }

const char* vexiIbModuleName()
{
    // The fallback is the same name the VexiIbApp constructor passes on, so callers get a usable
    // name even while no application exists.
    return hostext::g_moduleApp ? static_cast<const char*>(hostext::g_moduleApp->moduleName()) : "VexiIb";
}

int drrxGetApiVersion() { return kDrrxApiVersion; }

int drrxEntryPoint(int message, void* appPtr)
{
    VexiAppDbx* app = hostext::g_moduleApp;
    // Stands as the answer when a message arrives while there is no application, before
    // InitInstance or after ExitInstance.
    int answer = DrRx::kRetError;
    // An exception of the imaging library that leaves a message's work fails the message:
    // the host knows nothing of them.
    if (app && Pixa::catchPixa([&] { answer = app->entryPoint(DrRx::AppMsgCode(message), appPtr); }))
        answer = DrRx::kRetError;
    return answer;
}

void hostext::traceProcessSingletons(std::vector<std::string>* trace) { g_singletonTrace = trace; }

void hostext::mapModuleAfresh()
{
    vexiModuleAppUnload();
    // Cleared between the unload and the load, so the newly made application can register again.
    // The instance pointer needs no reset, since the last unRegisterService has already set it to
    // null; that is why the applications must be unloaded first.
    VexiBaseServices::s_shutDown = 0;
    vexiModuleAppLoad();
}
