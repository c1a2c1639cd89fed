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
};

DrRxClass* rxDesc(RxClassRecord& record);
void rxInit(RxClassRecord& record);
void rxUnInit(RxClassRecord& record);

}  // namespace hostext

#define VEXI_DEFINE_RX_MEMBERS(Class, ParentName)                        \
    namespace {                                                          \
    hostext::RxClassRecord g_rx##Class{#Class, ParentName};              \
    }                                                                    \
    DrRxClass* Class::desc() { return hostext::rxDesc(g_rx##Class); }    \
    DrRxClass* Class::isA() const { return desc(); }                     \
    void Class::rxInit() { hostext::rxInit(g_rx##Class); }               \
    void Class::rxUnInit() { hostext::rxUnInit(g_rx##Class); }
