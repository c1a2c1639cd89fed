/*
 * Exercises the runtime class system and the helpers around it through their public calls:
 * registering classes, the named entries of the system registry, services, captured printing,
 * resbuf chains and the look-up of dredGetVar by symbol name. The registry, the abort handler, the
 * output capture and the switch that hides dredGetVar all outlive a single test, so a test that
 * changes one of them puts it back before it ends. The class tests turn on the dictionary stored
 * under "ClassDictionary", where a descriptor is found by its class name.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/drdb/dynamic_linker.h"
#include "host/drdb/output.h"
#include "host/drdb/services.h"
#include "host/testkit/hosttest.h"
#include "platform/modules.h"

namespace {

// A type of its own, so that the catch in the mismatch test takes an abort raised through
// throwingAbort and lets other exceptions fail the test.
struct Aborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Leaves drrx_abort by an exception instead of returning, so rxInit stops at the mismatch and the
// text reaches the test in what().
[[noreturn]] void throwingAbort(const char* text) { throw Aborted(text); }

// The registration pattern modules follow: a cached descriptor that must stay the one
// the class dictionary holds.
struct Registered {
    // Null until the first rxInit. The test sets it back to null at its end, as the classes it
    // made are deleted by then.
    static inline DrRxClass* cached = nullptr;
    static void rxInit()
    {
        auto* classes = static_cast<DrRxDictionary*>(drrxSysRegistry()->at("ClassDictionary"));
        // With a cached descriptor there are three outcomes: the dictionary holds another one and
        // the call aborts, it holds the same one and nothing is done, or it holds none and the
        // class is made anew.
        if (cached) {
            if (DrRxObject* held = classes->at("TestRegistered"); held && held != cached)
                drrx_abort("Class mismatch");
            if (classes->at("TestRegistered"))
                return;
        }
        cached = newDrRxClass("TestRegistered", "DrRxObject");
    }
};

TEST(DrRxRuntime, ClassMismatchEndsInAbortThroughTheHandler)
{
    DrRxAbortHandler previous = drrxSetAbortHandler(throwingAbort);
    Registered::rxInit();
    DrRxClass* first = Registered::cached;
    Registered::rxInit();
    EXPECT_EQ(Registered::cached, first);
    // Frees the name, so that a second class called TestRegistered can take its place in the
    // dictionary.
    deleteDrRxClass(first);
    DrRxClass* other = newDrRxClass("TestRegistered", "DrRxObject");
    // The deleted first would not do here: the new class might have been given the same address,
    // the pointers would then be equal and no mismatch would be seen.
    Registered::cached = DrRxDictionary::desc();  // a stale descriptor
    try {
        Registered::rxInit();
        ADD_FAILURE() << "no abort";
    } catch (const Aborted& aborted) {
        EXPECT_STREQ(aborted.what(), "Class mismatch");
    }
    deleteDrRxClass(other);
    Registered::cached = nullptr;
    drrxSetAbortHandler(previous);
}

TEST(DrRxRuntime, SystemRegistryEntriesAreOfTheirClasses)
{
    DrRxDictionary* registry = drrxSysRegistry();
    struct Entry {
        const char* name;
        DrRxClass* cls;
    };
    for (const Entry& entry : {Entry{"ClassDictionary", DrRxDictionary::desc()},
                               Entry{"ServiceDictionary", DrRxDictionary::desc()},
                               Entry{"DynamicLinker", DrRxDynamicLinker::desc()}}) {
        DrRxObject* found = registry->at(entry.name);
        ASSERT_NE(found, nullptr) << entry.name;
        EXPECT_TRUE(found->isKindOf(entry.cls)) << entry.name;
        EXPECT_FALSE(found->isKindOf(DrRxService::desc())) << entry.name;
    }
    // A mistyped entry is told apart by its class, so a caller treats it as absent.
    DrRxObject* linker = registry->at("DynamicLinker");
    DrRxService impostor;
    registry->atPut("DynamicLinker", &impostor);
    EXPECT_FALSE(registry->at("DynamicLinker")->isKindOf(DrRxDynamicLinker::desc()));
    // Put back before impostor goes out of scope, or the registry would keep a pointer to a dead
    // stack object.
    registry->atPut("DynamicLinker", linker);
}

TEST(DrRxRuntime, KernelServicesMakeFilteredDictionariesPublishedByName)
{
    auto* kernel = drrxServiceDictionary()->at("KernelServices");
    ASSERT_NE(kernel, nullptr);
    ASSERT_TRUE(kernel->isKindOf(DrRxKernel::desc()));
    DrRxDictionary* apps = static_cast<DrRxKernel*>(kernel)->newDrRxDictionary(DrRxService::desc());
    DrRxService service;
    DrRxDictionary plain;
    // Null comes back for the accepted entry as well as for the refused one, so only has() tells
    // the two apart.
    EXPECT_EQ(apps->atPut("app", &service), nullptr);
    EXPECT_EQ(apps->atPut("refused", &plain), nullptr);
    EXPECT_TRUE(apps->has("app"));
    EXPECT_FALSE(apps->has("refused"));

    DrRxDictionary* registry = drrxSysRegistry();
    registry->atPut("VexiAppRegistry", apps);
    EXPECT_EQ(registry->at("VexiAppRegistry"), apps);
    // Removal hands the dictionary back without deleting it, which leaves the delete below to the
    // caller. That delete runs while the stack object service, still listed in apps, is alive.
    EXPECT_EQ(registry->remove("VexiAppRegistry"), apps);
    EXPECT_FALSE(registry->has("VexiAppRegistry"));
    delete apps;
}

TEST(DrRxRuntime, ServicesRegisterOnceAndComeBackOnRemoval)
{
    EXPECT_FALSE(drrxServiceIsRegistered("PXSIMPTESTER"));
    DrRxService* service = drrxRegisterService("PXSIMPTESTER");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(drrxRegisterService("PXSIMPTESTER"), service);
    EXPECT_TRUE(drrxServiceIsRegistered("PXSIMPTESTER"));
    EXPECT_EQ(drrxServiceDictionary()->remove("PXSIMPTESTER"), service);
    EXPECT_EQ(drrxServiceDictionary()->remove("PXSIMPTESTER"), nullptr);
    // The service outlives its entry and belongs to the caller once removed; deleted while still
    // listed, it would leave a dangling pointer in the dictionary.
    delete service;
    // A search with rfind from position 0 can match only at the start, so the result 0 means the
    // key begins with this prefix.
    EXPECT_EQ(std::string(drrxProductKey()).rfind("Software\\", 0), 0u);
}

TEST(DrRxRuntime, ClassesKnowTheirParentsByName)
{
    // The parent is given by name and does not exist yet, so the child cannot be traced to
    // DrRxObject until drrxBuildClassHierarchy has turned the names into links.
    DrRxClass* child = newDrRxClass("TestChild", "TestParent");
    EXPECT_FALSE(child->isDerivedFrom(DrRxObject::desc()));
    DrRxClass* parent = newDrRxClass("TestParent", "DrRxObject");
    drrxBuildClassHierarchy();
    EXPECT_EQ(child->myParent(), parent);
    EXPECT_TRUE(child->isDerivedFrom(DrRxObject::desc()));
    deleteDrRxClass(child);
    deleteDrRxClass(parent);
}

TEST(DrutOutput, PrintfIsCaptured)
{
    hosttest::captureCommandLine(true);
    hosttest::clearCommandLine();
    drutPrintf("%s", "\nRequired application \"PXS\" not loaded.");
    drutPrintf("%d-%s", 7, "x");
    EXPECT_EQ(hosttest::commandLineText(), "\nRequired application \"PXS\" not loaded.7-x");
    hosttest::captureCommandLine(false);
    hosttest::clearCommandLine();
}

TEST(DrutResbuf, ChainsReleaseWhatTheyOwn)
{
    resbuf* head = nullptr;
    // Points at the link to be filled next, first head and then the rbnext of the last node, so
    // the empty chain needs no case of its own.
    resbuf** tail = &head;
    for (int type = 5000; type <= 5021; ++type) {
        *tail = drutNewRb(type);
        ASSERT_NE(*tail, nullptr);
        EXPECT_EQ((*tail)->restype, type);
        // A string on the heap gives the release something to free beyond the node itself, as the
        // malloc'd buffer of the binary chunk does after the loop.
        if (type == RTSTR)
            (*tail)->resval.rstring = drutNewString("text");
        tail = &(*tail)->rbnext;
    }
    *tail = drutNewRb(kResbufBinaryChunk);
    (*tail)->resval.rbinary.clen = 3;
    (*tail)->resval.rbinary.buf = static_cast<char*>(malloc(3));
    EXPECT_EQ(drutRelRb(head), RTNORM);  // ASan reports what a release leaves behind
    EXPECT_EQ(drutNewString(nullptr), nullptr);
}

using DredGetVar = int (*)(const char*, resbuf*);

TEST(DredGetVar, FoundInTheMainProgramAndAnswersTheHostVariables)
{
    // A null module name stands for the running program, so the function has to be among the
    // symbols the test program itself exports.
    auto get = reinterpret_cast<DredGetVar>(GetProcAddress(GetModuleHandleA(nullptr), "dredGetVar"));
    ASSERT_NE(get, nullptr);
    resbuf value{};
    ASSERT_EQ(get("VIEWDIR", &value), RTNORM);
    EXPECT_EQ(value.resval.rpoint[2], 1.0);
    ASSERT_EQ(get("ANGDIR", &value), RTNORM);
    EXPECT_EQ(value.resval.rint, 0);
    ASSERT_EQ(get("ANGBASE", &value), RTNORM);
    EXPECT_EQ(value.resval.rreal, 0.0);
    ASSERT_EQ(get("RTDISPLAY", &value), RTNORM);
    EXPECT_EQ(value.restype, RTSHORT);
    EXPECT_NE(get("NOSUCHVAR", &value), RTNORM);
}

TEST(DredGetVar, HiddenByHookIsNotFound)
{
    HMODULE program = GetModuleHandleA(nullptr);
    hosttest::hideDredGetVar(true);
    EXPECT_EQ(GetProcAddress(program, "dredGetVar"), nullptr);
    // Shown again before the test ends, because the test above needs the symbol and tests may run
    // in another order.
    hosttest::hideDredGetVar(false);
    EXPECT_NE(GetProcAddress(program, "dredGetVar"), nullptr);
}

}  // namespace
