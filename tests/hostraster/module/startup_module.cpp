// A module that starts and stops inside the host as the object enabler does: on the
// initialise message it hands over its module handle, declares itself MDI-aware, has the
// image-support module loaded, installs its definition creator in front of the host's and
// registers its services and event reactor; on unload it takes all of that down in reverse.
// Its calls are recorded for the test to read.
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/output.h"
#include "host/drdb/services.h"
#include "host/drpxsobj/raster_image_def.h"

// C linkage keeps the names unmangled and default visibility keeps them in the export table, so
// the loader finds them by plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::string> g_calls;
// The creator that was in place before this module's own. New chains continue through it, and
// unload hands it back.
RasterImageDefImpCreator g_previous = nullptr;
// Holds each live ModuleImp: the constructor appends and the destructor removes, so unload can
// find the objects whose code sits in this module.
DrArray<RasterImageDefImp*> g_live;
bool g_loaded = false;
DrRxEventReactor* g_eventReactor = nullptr;

const char* const kServices[] = {"VexiDbRasterImageDef", "VexiDbRasterImage", "VexiDbColormap"};

class ModuleImp : public RasterImageDefImp {
public:
    ModuleImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next)
        : RasterImageDefImp(definition, previous, next)
    {
        // Only an implementation without a successor extends the chain. The earlier creator then
        // builds the next one, with this object as its predecessor.
        if (!next && g_previous)
            setNextImageImp(g_previous(definition, this, nullptr));
        if (previous)
            previous->setNextImageImp(this);
        g_live.append(this);
    }
    ~ModuleImp() override { g_live.remove(this); }
    const char* rasterImageDefImpID() const override { return "VexiPixaDefImp"; }
};

RasterImageDefImp* createDefinitionImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                       RasterImageDefImp* next)
{
    return new ModuleImp(definition, previous, next);
}

class CreatorReactor : public RasterImageDefImpCreateInstanceReactor {
public:
    void CreateInstanceInvalid(RasterImageDefImpCreator going, RasterImageDefImpCreator replacement) override
    {
        g_calls.push_back("CreateInstanceInvalid");
        // If the creator that is going away is the one chained to, its replacement takes its
        // place; otherwise later definitions would call a creator that is gone. Other creators
        // leave g_previous as it is.
        if (going == g_previous)
            g_previous = replacement;
    }
} g_creatorReactor;

// Takes the implementation out of its chain and deletes it.
void unlinkAndDelete(RasterImageDefImp* imp)
{
    RasterImageDefImp* previous = imp->prevImageImp();
    RasterImageDefImp* next = imp->nextImageImp();
    // At the head of the chain it is the definition that points here, so its pointer moves on to
    // the successor instead of keeping a deleted object.
    if (previous)
        previous->setNextImageImp(next);
    else if (imp->self())
        imp->self()->setImageImp(next);
    if (next)
        next->setPrevImageImp(previous);
    delete imp;
}

void loadModule()
{
    g_calls.push_back("loadApp PXS");
    bool loaded = false;
    try {
        loaded = drrxDynamicLinker()->loadApp("PXS", DrftApp::kOnLoadRequest, true, false);
    } catch (...) {
        loaded = false;
    }
    // Without PXS nothing is installed and g_loaded stays false, so unloadModule skips taking the
    // creator down.
    if (!loaded) {
        drutPrintf("\nRequired application \"%s\" not loaded.", "PXS");
        return;
    }
    g_loaded = true;
    g_calls.push_back("setCreateInstance");
    // Read before the next line replaces it. Read afterwards, it would be createDefinitionImp
    // itself, and a ModuleImp without a successor would create another one without end.
    g_previous = RasterImageDefImpCreatorMgr::getCreateInstance();
    RasterImageDefImpCreatorMgr::setCreateInstance(createDefinitionImp);
    g_calls.push_back("registerReactor");
    RasterImageDefImpCreatorMgr::registerReactor(&g_creatorReactor);
}

void unloadModule()
{
    if (g_loaded) {
        g_calls.push_back("createInstanceGoingInvalid");
        // Announced while the module's own reactor is still registered. If that is called, going
        // is createDefinitionImp, not g_previous, so the successor stays unchanged.
        RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(createDefinitionImp, g_previous);
        // The destructor takes each object out of g_live, which is what ends this loop. No
        // implementation may outlive the module, because its virtual functions go with it.
        while (!g_live.isEmpty())
            unlinkAndDelete(g_live.last());
        g_calls.push_back("unregisterReactor");
        RasterImageDefImpCreatorMgr::unregisterReactor(&g_creatorReactor);
        g_loaded = false;
    }
    g_calls.push_back("unloadApp PXS");
    if (!drrxDynamicLinker()->unloadApp("PXS", false))
        drutPrintf("\nRequired application \"%s\" not unloaded.", "PXS");
}

}  // namespace

EXPORT int drrxGetApiVersion() { return kDrrxApiVersion; }

EXPORT int drrxEntryPoint(int message, void* moduleHandle)
{
    // Made on demand, so a start after an earlier unload gets a new reactor in place of the
    // deleted one.
    if (!g_eventReactor)
        g_eventReactor = new DrRxEventReactor;
    if (message == 1) {
        g_calls.push_back("registerModuleHandle");
        drrxDynamicLinker()->registerModuleHandle(moduleHandle);
        g_calls.push_back("registerAppMDIAware");
        drrxRegisterAppMDIAware(moduleHandle);
        loadModule();
        // Names already registered are skipped, so g_calls lists registerService only for those
        // added here.
        for (const char* name : kServices)
            if (!drrxServiceIsRegistered(name)) {
                g_calls.push_back(std::string("registerService ") + name);
                drrxRegisterService(name);
            }
        g_calls.push_back("addReactor");
        drrxEvent()->addReactor(g_eventReactor);
    } else if (message == 2) {
        g_calls.push_back("removeReactor");
        // Taken off the event source before it is deleted, so no notification can reach a dead
        // reactor.
        drrxEvent()->removeReactor(g_eventReactor);
        delete g_eventReactor;
        g_eventReactor = nullptr;
        for (const char* name : kServices) {
            g_calls.push_back(std::string("removeService ") + name);
            delete drrxServiceDictionary()->remove(name);
        }
        unloadModule();
    }
    // The result is 0 even when PXS did not load; the test can tell by the missing
    // setCreateInstance entry in g_calls.
    return 0;
}

// What the module did, for the test to read through the loader.
EXPORT const std::vector<std::string>* startupCalls() { return &g_calls; }
EXPORT int startupLiveImplementations() { return g_live.length(); }
