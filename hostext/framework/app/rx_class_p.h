#pragma once
// What the runtime-class members of rx_class.h keep per class, and their definitions.
#include "host/drdb/rx_object.h"

namespace hostext {

struct RxClassRecord {
    const char* name;
    const char* parentName;
    // The descriptor desc() found under the name; the one this module made and deletes.
    DrRxClass* found = nullptr;
    DrRxClass* made = nullptr;
    // What a class whose objects are filed in drawings tells the host besides.
    int dwgVersion = 0;
    int maintenanceVersion = 0;
    int proxyFlags = 0;
    DrRxPseudoConstructor constructor = nullptr;
    const char* dxfName = nullptr;
    const char* appName = nullptr;
};

DrRxClass* rxDesc(RxClassRecord& record);
void rxInit(RxClassRecord& record);
void rxUnInit(RxClassRecord& record);

}  // namespace hostext

#define VEXI_DEFINE_RX_MEMBERS(Class, ParentName) VEXI_DEFINE_RX_MEMBERS_FULL(Class, ParentName, 0, 0, 0, nullptr, nullptr, nullptr)

// The members of a class filed in drawings: its versions, proxy flags, constructor, DXF
// name and application name.
#define VEXI_DEFINE_RX_MEMBERS_FULL(Class, ParentName, DwgVersion, Maintenance, ProxyFlags, Constructor, DxfName, \
                                    AppName)                                                                     \
    namespace {                                                                                                  \
    hostext::RxClassRecord g_rx##Class{#Class,    ParentName, nullptr, nullptr, DwgVersion, Maintenance,         \
                                       ProxyFlags, Constructor, DxfName, AppName};                               \
    }                                                                                                            \
    DrRxClass* Class::desc() { return hostext::rxDesc(g_rx##Class); }    \
    DrRxClass* Class::isA() const { return desc(); }                     \
    void Class::rxInit() { hostext::rxInit(g_rx##Class); }               \
    void Class::rxUnInit() { hostext::rxUnInit(g_rx##Class); }
