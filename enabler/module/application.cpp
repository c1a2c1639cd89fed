// Start-up and shut-down of the object enabler inside the host, and the module-wide state
// those two manage.
#include "enabler/module/application.h"
#include "enabler/module/host_registry_p.h"

#include <cstring>
#include <new>
#include <string>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/entity_override.h"
#include "enabler/services/imaging_services.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/output.h"
#include "host/drdb/services.h"
#include "imaging/core/session/session.h"
#include "platform/registry.h"

namespace {

// Brings the enabler up and down inside the host through globals that both sequences share with
// the exported creators. Loading reads the checkpoint folder, opens the imaging session with it,
// has the host load its image support, then makes the hub and puts the enabler's creators in place
// of the saved ones. Unloading withdraws the creators first, then deletes the live
// implementations, and only after that the hub, the reactor class and the image support. The
// static accessors read the same globals, so they show what the latest load or unload left.
bool g_entityOverride = false;
bool g_definitionOverride = false;
RasterImageDefImpCreator g_previousDefinitionCreator = nullptr;
// Owned here: loadModule makes it and unloadModule deletes it, while the definition
// implementations are merely handed the pointer.
ImagingServices* g_createdHub = nullptr;
std::string g_checkpointFolder;
VexiPixaDefImpDefImpCreateInstanceReactor g_definitionReactor;
VexiPixaDefImpImageImpCreateInstanceReactor g_entityReactor;
// Null means that the class was not looked up yet, or was forgotten after its deletion.
DrRxClass* g_transReactorClass = nullptr;

const char* const kImageSupport = "PXS";

DrRxDynamicLinker* linker() { return enabler::sysRegistryEntry<DrRxDynamicLinker>("DynamicLinker", DrRxDynamicLinker::desc()); }

// The checkpoint folder of the user's settings. Only a string value counts, and it is
// always taken as a terminated text: a value of another type, or one too long for the
// buffer, leaves the folder empty.
std::string readCheckpointFolder()
{
    const std::string keyName = std::string(drrxProductKey()) + "\\PXS";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char buffer[520] = "";
    DWORD type = REG_NONE;
    DWORD size = sizeof buffer;
    // size goes in as the room in the buffer and comes back as the number of bytes stored, which
    // the length check and the terminator below depend on.
    const LONG read = RegQueryValueExA(key, "QRCheckpointDir", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > sizeof buffer)
        return {};
    // A value stored without its terminator still ends where its bytes end.
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    // A 12-byte value was ended at index 12, and one filling all 520 bytes at index 519, over its
    // last byte. The string made here stops at the first zero.
    return buffer;
}

bool loadImageSupport()
{
    DrRxDynamicLinker* dynamicLinker = linker();
    if (!dynamicLinker)
        return false;
    try {
        return dynamicLinker->loadApp(kImageSupport, DrftApp::LoadReasons(8), true, false);
    } catch (...) {
        // The host reports a failed load by an exception too; it counts as not loaded.
        return false;
    }
}

// Deletes every live implementation of a list, the newest first; each deletion takes it
// out of the list.
template <typename Imp, typename Delete>
void deleteLive(DrArray<Imp*>& live, Delete unlinkAndDelete)
{
    while (!live.isEmpty()) {
        Imp* last = live.last();
        const int before = live.length();
        unlinkAndDelete(last);
        // The loop ends only when the list shrinks. Without this fallback, a deletion that left
        // its entry behind would be repeated on the same pointer.
        if (live.length() == before)
            live.removeLast();
    }
}

}  // namespace

VexiPixaDefImpApplication::~VexiPixaDefImpApplication() = default;

bool VexiPixaDefImpApplication::entityOverrideInstalled() { return g_entityOverride; }
bool VexiPixaDefImpApplication::definitionOverrideInstalled() { return g_definitionOverride; }
RasterImageDefImpCreator VexiPixaDefImpApplication::previousDefinitionCreator() { return g_previousDefinitionCreator; }
const char* VexiPixaDefImpApplication::checkpointFolder() { return g_checkpointFolder.c_str(); }

void VexiPixaDefImpApplication::loadModule(bool withEntityOverride, bool withDefinitionOverride)
{
    g_checkpointFolder = readCheckpointFolder();
    Pixa::createSession(g_checkpointFolder.c_str());
    // A failure here leaves before the flags, the hub and the creators are touched, so this call
    // installs nothing. The session above has been created by then.
    if (!loadImageSupport()) {
        drutPrintf("\nRequired application \"%s\" not loaded.", kImageSupport);
        return;
    }
    VexiImpRasterImageDefTransReactor::rxInit();
    g_entityOverride = withEntityOverride;
    g_definitionOverride = withDefinitionOverride;
    // A repeated load keeps the first hub, so the pointer handed out earlier stays good.
    if (!g_createdHub) {
        g_createdHub = new ImagingServices;
        g_createdHub->initialize();
    }
    VexiPixaRasterImageDefImp::setImagingServices(g_createdHub);
    // A second load without an unload keeps the creators saved by the first: saving its own
    // would make each implementation's predecessor itself.
    if (withEntityOverride && RasterImageImpCreatorMgr::getCreateInstance() != VexiPixaDefImpImpConstructor) {
        // The current creator has to be saved before the next line replaces it, because
        // getCreateInstance would then no longer give the predecessor.
        VexiPixaDefImpImpRasterImage::setPreviousCreator(RasterImageImpCreatorMgr::getCreateInstance());
        RasterImageImpCreatorMgr::setCreateInstance(VexiPixaDefImpImpConstructor);
        RasterImageImpCreatorMgr::registerReactor(&g_entityReactor);
    }
    if (withDefinitionOverride && RasterImageDefImpCreatorMgr::getCreateInstance() != VexiPixaDefImpImpDefConstructor) {
        g_previousDefinitionCreator = RasterImageDefImpCreatorMgr::getCreateInstance();
        RasterImageDefImpCreatorMgr::setCreateInstance(VexiPixaDefImpImpDefConstructor);
        RasterImageDefImpCreatorMgr::registerReactor(&g_definitionReactor);
    }
}

void VexiPixaDefImpApplication::unloadModule()
{
    if (g_entityOverride) {
        // The saved creator takes over before the live implementations are deleted, and the
        // reactor stays registered until both steps are done.
        RasterImageImpCreatorMgr::createInstanceGoingInvalid(VexiPixaDefImpImpConstructor,
                                                             VexiPixaDefImpImpRasterImage::previousCreator());
        deleteLive(VexiPixaDefImpImpRasterImage::liveImplementations(), VexiPixaDefImpImpRasterImage::unlinkAndDelete);
        RasterImageImpCreatorMgr::unregisterReactor(&g_entityReactor);
    }
    if (g_definitionOverride) {
        RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(VexiPixaDefImpImpDefConstructor,
                                                                g_previousDefinitionCreator);
        // The definition implementations were handed the hub, so they are deleted while it still
        // exists.
        deleteLive(VexiPixaRasterImageDefImp::liveImplementations(),
                   VexiPixaRasterImageDefImp::deleteVexiPixaRasterImageDefImp);
        RasterImageDefImpCreatorMgr::unregisterReactor(&g_definitionReactor);
    }
    if (g_createdHub) {
        delete g_createdHub;
        g_createdHub = nullptr;
    }
    // Clears the pointer handed out at load, which would otherwise still name the deleted hub.
    VexiPixaRasterImageDefImp::setImagingServices(nullptr);
    if (DrRxClass* cls = VexiImpRasterImageDefTransReactor::desc()) {
        deleteDrRxClass(cls);
        // The cached pointer must go with the class, or desc() would keep returning a deleted one.
        VexiImpRasterImageDefTransReactor::forgetDesc();
    }
    // An image-support module that is not loaded (it did not load, or went already) has
    // nothing to let go: a line that it did not unload would tell of a failure there was not.
    DrRxDynamicLinker* dynamicLinker = linker();
    if (!dynamicLinker ||
        (dynamicLinker->isAppLoaded(kImageSupport) && !dynamicLinker->unloadApp(kImageSupport, false)))
        drutPrintf("\nRequired application \"%s\" not unloaded.", kImageSupport);
    g_entityOverride = false;
    g_definitionOverride = false;
}

// Only a lack of memory becomes a null result, which addImpToEntity takes as nothing to insert;
// other exceptions pass to the caller.
RasterImageImp* VexiPixaDefImpImpConstructor(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
{
    try {
        return new VexiPixaDefImpImpRasterImage(image, previous, next);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RasterImageDefImp* VexiPixaDefImpImpDefConstructor(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                   RasterImageDefImp* next)
{
    RasterImageDefImp* made = nullptr;
    try {
        made = new VexiPixaDefImpImpRasterImageDef(definition, previous, next);
    } catch (const std::bad_alloc&) {
        made = nullptr;
    }
    // Hands over the current hub even when the allocation failed; it is null as long as no load
    // has made one.
    VexiPixaRasterImageDefImp::setImagingServices(g_createdHub);
    return made;
}

VexiPixaDefImpDefImpCreateInstanceReactor::VexiPixaDefImpDefImpCreateInstanceReactor() = default;
VexiPixaDefImpDefImpCreateInstanceReactor::~VexiPixaDefImpDefImpCreateInstanceReactor() = default;

// If the creator saved as predecessor goes away, its replacement is saved instead, so unloadModule
// does not put back one that is gone. With A saved, a call with (A, B) saves B, and a call with
// (C, D) changes nothing.
void VexiPixaDefImpDefImpCreateInstanceReactor::CreateInstanceInvalid(RasterImageDefImpCreator oldCreator,
                                                                      RasterImageDefImpCreator newCreator)
{
    if (g_previousDefinitionCreator == oldCreator)
        g_previousDefinitionCreator = newCreator;
}

DrRxClass* VexiImpRasterImageDefTransReactor::isA() const { return desc(); }

// The class is looked up on first use and then cached. A look-up that finds nothing leaves the
// cache null, so the next call tries again.
DrRxClass* VexiImpRasterImageDefTransReactor::desc()
{
    if (!g_transReactorClass)
        if (DrRxDictionary* classes = enabler::sysRegistryEntry<DrRxDictionary>("ClassDictionary", DrRxDictionary::desc()))
            g_transReactorClass = static_cast<DrRxClass*>(classes->at("VexiImpRasterImageDefTransReactor"));
    return g_transReactorClass;
}

// A cached class is compared with the one the host holds under the name: the same object ends the
// call, a different one aborts, and none at all means that the class is made anew.
void VexiImpRasterImageDefTransReactor::rxInit()
{
    DrRxDictionary* classes = enabler::sysRegistryEntry<DrRxDictionary>("ClassDictionary", DrRxDictionary::desc());
    if (g_transReactorClass && classes) {
        DrRxObject* registered = classes->at("VexiImpRasterImageDefTransReactor");
        if (registered == g_transReactorClass)
            return;
        if (registered)
            drrx_abort("Class mismatch");
    }
    g_transReactorClass = newDrRxClass("VexiImpRasterImageDefTransReactor", "DrDbRasterImageDefTransReactor");
}

void VexiImpRasterImageDefTransReactor::forgetDesc() { g_transReactorClass = nullptr; }
