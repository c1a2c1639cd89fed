#pragma once
// Runtime classes of the host: objects that know their class, class descriptors kept by
// name, keyed dictionaries of such objects and the system registry that holds them all.
#include <map>
#include <string>

#include "host/base/error_status.h"
#include "host/base/export.h"

class DrRxClass;

// Every runtime object; the slot order (destructor, isA, clone, copyFrom, isEqualTo,
// comparedTo) is what modules derive from.
class DRDB_API DrRxObject {
public:
    virtual ~DrRxObject();
    virtual DrRxClass* isA() const;
    virtual DrRxObject* clone() const;
    virtual Drft::ErrorStatus copyFrom(const DrRxObject* other);
    virtual bool isEqualTo(const DrRxObject* other) const;
    virtual int comparedTo(const DrRxObject* other) const;

    static DrRxClass* desc();
    // True when this object's class is the given one or derives from it.
    bool isKindOf(const DrRxClass* cls) const;
};

using DrRxPseudoConstructor = DrRxObject* (*)();
// Asked for the application name a class's objects are saved under (a text of the host's,
// which the function may replace) when a drawing is saved at another version.
using DrRxAppNameChangeFunction = void (*)(const DrRxClass* cls, char*& appName, int saveVersion);

class DRDB_API DrRxClass : public DrRxObject {
public:
    DrRxClass(const char* name, const char* parentName, int dwgVersion, int maintenanceVersion,
              int proxyFlags, DrRxPseudoConstructor constructor, const char* dxfName,
              const char* appName, DrRxAppNameChangeFunction appNameChange = nullptr);
    ~DrRxClass() override;
    DrRxClass* isA() const override;
    static DrRxClass* desc();

    const char* name() const { return name_.c_str(); }
    const char* parentName() const { return parentName_.c_str(); }
    const char* dxfName() const { return dxfName_.c_str(); }
    const char* appName() const { return appName_.c_str(); }
    int dwgVersion() const { return dwgVersion_; }
    int maintenanceVersion() const { return maintenanceVersion_; }
    int proxyFlags() const { return proxyFlags_; }
    DrRxAppNameChangeFunction appNameChangeFunction() const { return appNameChange_; }
    // The parent's descriptor, looked up by name, so that a parent registered after its
    // child is still found.
    DrRxClass* myParent() const;
    bool isDerivedFrom(const DrRxClass* other) const;
    // A new object through the pseudo-constructor; null without one.
    DrRxObject* create() const;

private:
    std::string name_, parentName_, dxfName_, appName_;
    int dwgVersion_, maintenanceVersion_, proxyFlags_;
    DrRxPseudoConstructor constructor_;
    DrRxAppNameChangeFunction appNameChange_;
};

// Objects under names, sorted by name. A dictionary made with a class accepts only objects
// of that class or derived from it. It owns nothing: removing hands the object back.
class DRDB_API DrRxDictionary : public DrRxObject {
public:
    explicit DrRxDictionary(const DrRxClass* filter = nullptr);
    ~DrRxDictionary() override;
    DrRxClass* isA() const override;
    static DrRxClass* desc();

    DrRxObject* at(const char* key) const;
    // Puts the object under the key and hands back what was there; refuses (null, nothing
    // changed) an object the filter does not accept.
    DrRxObject* atPut(const char* key, DrRxObject* object);
    bool accepts(const DrRxObject* object) const;
    bool has(const char* key) const { return at(key) != nullptr; }
    DrRxObject* remove(const char* key);
    unsigned numEntries() const { return static_cast<unsigned>(entries_.size()); }
    const std::map<std::string, DrRxObject*>& entries() const { return entries_; }

private:
    const DrRxClass* filter_;
    std::map<std::string, DrRxObject*> entries_;
};

// The process's registry of host facilities: "ClassDictionary", "ServiceDictionary",
// "DynamicLinker", "DrRxEvent", and whatever modules publish.
DRDB_API DrRxDictionary* drrxSysRegistry();
DRDB_API DrRxDictionary* drrxClassDictionary();

// A class under the name, its parent named by text. A name already registered gives the
// registered descriptor.
DRDB_API DrRxClass* newDrRxClass(const char* className, const char* parentName,
                                 int dwgVersion = 0, int maintenanceVersion = 0,
                                 int proxyFlags = 0, DrRxPseudoConstructor constructor = nullptr,
                                 const char* dxfName = nullptr, const char* appName = nullptr,
                                 DrRxAppNameChangeFunction appNameChange = nullptr);
DRDB_API void deleteDrRxClass(DrRxClass* cls);
DRDB_API void drrxBuildClassHierarchy();

// Ends the process with a text. Tests replace the handler; a handler that returns still
// ends the process.
using DrRxAbortHandler = void (*)(const char* text);
[[noreturn]] DRDB_API void drrx_abort(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
DRDB_API DrRxAbortHandler drrxSetAbortHandler(DrRxAbortHandler handler);

// Runtime class boilerplate of the host's own classes.
#define DRRX_DECLARE_MEMBERS(Class) \
    DrRxClass* isA() const override; \
    static DrRxClass* desc()
