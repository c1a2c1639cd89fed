#include "hostext/framework/app/rx_class_p.h"

namespace hostext {

namespace {

DrRxDictionary* classDictionary()
{
    DrRxDictionary* system = drrxSysRegistry();
    DrRxObject* classes = system ? system->at("ClassDictionary") : nullptr;
    return classes && classes->isKindOf(DrRxDictionary::desc()) ? static_cast<DrRxDictionary*>(classes) : nullptr;
}

DrRxClass* registered(const char* name)
{
    DrRxDictionary* classes = classDictionary();
    DrRxObject* found = classes ? classes->at(name) : nullptr;
    return found && found->isKindOf(DrRxClass::desc()) ? static_cast<DrRxClass*>(found) : nullptr;
}

}  // namespace

DrRxClass* rxDesc(RxClassRecord& record)
{
    if (!record.found)
        record.found = registered(record.name);
    return record.found;
}

void rxInit(RxClassRecord& record)
{
    // Any descriptor under the name but the one made here belongs to another class: taking
    // it over would have this module delete another's descriptor at unload.
    if (DrRxObject* holder = classDictionary() ? classDictionary()->at(record.name) : nullptr) {
        if (holder != record.made)
            drrx_abort("Class mismatch");
        return;
    }
    record.made = newDrRxClass(record.name, record.parentName, record.dwgVersion, record.maintenanceVersion,
                               record.proxyFlags, record.constructor, record.dxfName, record.appName);
    record.found = record.made;
}

void rxUnInit(RxClassRecord& record)
{
    // Deleted only while it is still the registered one: a descriptor the host already let
    // go must not be deleted twice.
    if (record.made && registered(record.name) == record.made)
        deleteDrRxClass(record.made);
    record.made = nullptr;
    record.found = nullptr;
}

}  // namespace hostext
