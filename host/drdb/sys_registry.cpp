/*
 * Keeps one process-wide set of dictionaries with the kernel, linker and event objects, and hands
 * out the system and class dictionaries. The system dictionary is the root: it lists the others by
 * name, while the kernel sits in the service dictionary. Built-in classes enter the class
 * dictionary on demand, the first time each is described.
 */
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/services.h"

namespace {

// Made on first use and kept for the process: modules look entries up at any time,
// including from their static destructors at unmapping.
struct Registry {
    DrRxDictionary classes;
    DrRxDictionary system;
    DrRxDictionary services;
    DrRxKernel kernel;
    DrRxDynamicLinker linker;
    DrRxEvent events;
    Registry()
    {
        system.atPut("ClassDictionary", &classes);
        system.atPut("ServiceDictionary", &services);
        system.atPut("DynamicLinker", &linker);
        system.atPut("DrRxEvent", &events);
        services.atPut("KernelServices", &kernel);
        drrx::followDictionaries(&system, &services);
    }
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

DrRxDictionary* drrxSysRegistry() { return &registry().system; }
DrRxDictionary* drrxClassDictionary() { return &registry().classes; }

DrRxClass* drrx::builtinClass(const char* name, const char* parentName,
                              DrRxPseudoConstructor constructor, const char* dxfName)
{
    DrRxDictionary& classes = registry().classes;
    // A second call with the same name returns the first object, so class pointers can be
    // compared; the later arguments are then ignored.
    if (auto* cls = static_cast<DrRxClass*>(classes.at(name)))
        return cls;
    auto* cls = new DrRxClass(name, parentName, 0, 0, 0, constructor, dxfName, nullptr);
    classes.atPut(name, cls);
    return cls;
}
