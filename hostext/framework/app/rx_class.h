#pragma once
// The runtime-class members every registered class of the module has: its descriptor in
// the host's class dictionary, looked up by name once and kept; registration with the
// host (a class already registered under the name by anyone else stops the host with
// "Class mismatch"); removal of the descriptor it made; and a checked cast.
#include "host/drdb/rx_object.h"

#define VEXI_DECLARE_RX_MEMBERS(Class)                                                   \
    DrRxClass* isA() const override;                                                     \
    static DrRxClass* desc();                                                            \
    static void rxInit();                                                                \
    static void rxUnInit();                                                              \
    static Class* cast(const DrRxObject* object)                                         \
    {                                                                                    \
        return object && object->isKindOf(desc()) ? static_cast<Class*>(const_cast<DrRxObject*>(object)) \
                                                  : nullptr;                             \
    }
