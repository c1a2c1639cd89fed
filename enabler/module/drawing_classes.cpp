// The enabler's drawing classes with the host: the values every one of them registers with.
#include "enabler/module/drawing_classes_p.h"

#include "enabler/module/host_registry_p.h"

namespace {

DrRxDictionary* classDictionary()
{
    return enabler::sysRegistryEntry<DrRxDictionary>("ClassDictionary", DrRxDictionary::desc());
}

}  // namespace

namespace enabler {

DrRxClass* registeredClass(DrRxClass*& cached, const char* name)
{
    // A miss leaves cached null, so the next call looks again; a hit is never rechecked, so
    // whoever deletes the class must reset cached or callers get a dangling pointer.
    if (!cached)
        if (DrRxDictionary* classes = classDictionary())
            cached = static_cast<DrRxClass*>(classes->at(name));
    return cached;
}

void registerDrawingClass(DrRxClass*& cached, const char* name, const char* parent, DrRxPseudoConstructor make,
                          const char* dxfName, DrRxAppNameChangeFunction appNameChange)
{
    if (cached) {
        DrRxDictionary* classes = classDictionary();
        DrRxObject* registered = classes ? classes->at(name) : nullptr;
        if (registered == cached)
            return;
        if (registered)
            drrx_abort("Class mismatch");
    }
    // Reached with nothing cached, or when the name has no entry any more or the dictionary itself
    // is absent; a pointer still cached is then replaced by the new descriptor.
    cached = newDrRxClass(name, parent, 25, 39, 0x7F, make, dxfName, "VEXIIB|Kestrova Gridmoor 2005", appNameChange);
}

}  // namespace enabler
