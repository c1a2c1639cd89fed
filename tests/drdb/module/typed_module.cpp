// A module that uses the host's classes: its type tests on host objects, and the host's
// on objects it makes, must agree although each side has its own copy of nothing but its
// own code.
#include <typeinfo>

#include "host/drdb/event.h"
#include "host/drdb/services.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A class of the module derived from a host class.
struct ModuleReactor : DrRxEventReactor {
    int heard = 0;
    void beginDxfIn(DrDbDatabase*) override { ++heard; }
};

}  // namespace

EXPORT bool typedIsService(DrRxObject* object)
{
    return dynamic_cast<DrRxService*>(object) != nullptr;
}

EXPORT bool typedIsKernelById(DrRxObject* object)
{
    return object && typeid(*object) == typeid(DrRxKernel);
}

EXPORT DrRxObject* typedNewReactor() { return new ModuleReactor; }
