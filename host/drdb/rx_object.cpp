/*
 * Gives objects a runtime class that can be asked for, compared and used to create instances.
 * Classes are linked by name, not by pointer: myParent looks the parent up in the class dictionary
 * at each call, and isKindOf and isDerivedFrom walk up that way. newDrRxClass and deleteDrRxClass
 * enter and remove classes there and note it in the event log. Dictionaries hold plain pointers
 * and never delete what they hold.
 */
#include "host/drdb/rx_object.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/drdb/rx_builtin_p.h"

DrRxObject::~DrRxObject() = default;
DrRxClass* DrRxObject::isA() const { return desc(); }
DrRxClass* DrRxObject::desc() { return drrx::builtinClass("DrRxObject", nullptr); }
// The base has no copying of its own: clone answers null and copyFrom refuses, so a class that can
// be copied has to override them.
DrRxObject* DrRxObject::clone() const { return nullptr; }
Drft::ErrorStatus DrRxObject::copyFrom(const DrRxObject*) { return Drft::eNotApplicable; }
bool DrRxObject::isEqualTo(const DrRxObject* other) const { return other == this; }
int DrRxObject::comparedTo(const DrRxObject* other) const
{
    // Orders by address: with this at 0x200 and other at 0x100 the answer is 1. The order holds
    // only while both objects live and may differ between runs.
    return other == this ? 0 : (other < this ? 1 : -1);
}

bool DrRxObject::isKindOf(const DrRxClass* cls) const
{
    const DrRxClass* mine = isA();
    return cls && mine && mine->isDerivedFrom(cls);
}

// A std::string must not be made from a null pointer, and the optional names may be null.
static std::string orEmpty(const char* text) { return text ? text : ""; }

// Only stores its arguments; the class can be found by name once newDrRxClass has put it into the
// dictionary.
DrRxClass::DrRxClass(const char* name, const char* parentName, int dwgVersion,
                     int maintenanceVersion, int proxyFlags, DrRxPseudoConstructor constructor,
                     const char* dxfName, const char* appName, DrRxAppNameChangeFunction appNameChange)
    : name_(orEmpty(name)), parentName_(orEmpty(parentName)), dxfName_(orEmpty(dxfName)),
      appName_(orEmpty(appName)), dwgVersion_(dwgVersion),
      maintenanceVersion_(maintenanceVersion), proxyFlags_(proxyFlags), constructor_(constructor),
      appNameChange_(appNameChange)
{
}

DrRxClass::~DrRxClass() = default;
DrRxClass* DrRxClass::isA() const { return desc(); }
DrRxClass* DrRxClass::desc() { return drrx::builtinClass("DrRxClass", "DrRxObject"); }

// Null for a root class and also while the named parent is not registered. The cast requires that
// the class dictionary holds nothing but DrRxClass objects.
DrRxClass* DrRxClass::myParent() const
{
    if (parentName_.empty())
        return nullptr;
    return static_cast<DrRxClass*>(drrxClassDictionary()->at(parentName_.c_str()));
}

bool DrRxClass::isDerivedFrom(const DrRxClass* other) const
{
    // Bounded by the number of classes, so a cycle of parent names cannot loop.
    const DrRxClass* cls = this;
    // A class counts as derived from itself, as the walk starts at this. The extra step is for a
    // starting class not in the dictionary: with two registered ancestors n starts at 3, enough to
    // compare all three.
    for (unsigned n = drrxClassDictionary()->numEntries() + 1; cls && n; --n, cls = cls->myParent())
        if (cls == other)
            return true;
    return false;
}

DrRxObject* DrRxClass::create() const { return constructor_ ? constructor_() : nullptr; }

DrRxDictionary::DrRxDictionary(const DrRxClass* filter) : filter_(filter) {}
DrRxDictionary::~DrRxDictionary() = default;
DrRxClass* DrRxDictionary::isA() const { return desc(); }
DrRxClass* DrRxDictionary::desc() { return drrx::builtinClass("DrRxDictionary", "DrRxObject"); }

DrRxObject* DrRxDictionary::at(const char* key) const
{
    auto found = key ? entries_.find(key) : entries_.end();
    return found == entries_.end() ? nullptr : found->second;
}

bool DrRxDictionary::accepts(const DrRxObject* object) const
{
    return object && (!filter_ || object->isKindOf(filter_));
}

// Null means either a refused object or a key that was new, so the result alone does not tell them
// apart. A replaced object is handed back, and its fate is the caller's.
DrRxObject* DrRxDictionary::atPut(const char* key, DrRxObject* object)
{
    if (!key || !accepts(object))
        return nullptr;
    DrRxObject*& slot = entries_[key];
    DrRxObject* previous = slot;
    slot = object;
    drrx::noteDictionaryChange(this, true, key);
    return previous;
}

DrRxObject* DrRxDictionary::remove(const char* key)
{
    auto found = key ? entries_.find(key) : entries_.end();
    if (found == entries_.end())
        return nullptr;
    DrRxObject* object = found->second;
    entries_.erase(found);
    drrx::noteDictionaryChange(this, false, key);
    return object;
}

DrRxClass* newDrRxClass(const char* className, const char* parentName, int dwgVersion,
                        int maintenanceVersion, int proxyFlags, DrRxPseudoConstructor constructor,
                        const char* dxfName, const char* appName, DrRxAppNameChangeFunction appNameChange)
{
    if (!className || !*className)
        return nullptr;
    DrRxDictionary* classes = drrxClassDictionary();
    // The first registration wins: the other arguments are ignored, and the callers share one
    // class that a single deleteDrRxClass ends for all of them.
    if (auto* existing = static_cast<DrRxClass*>(classes->at(className)))
        return existing;
    auto* cls = new DrRxClass(className, parentName, dwgVersion, maintenanceVersion, proxyFlags,
                              constructor, dxfName, appName, appNameChange);
    classes->atPut(className, cls);
    drrx::noteEvent("class+", className);
    return cls;
}

void deleteDrRxClass(DrRxClass* cls)
{
    if (!cls)
        return;
    drrx::noteEvent("class-", cls->name());
    DrRxDictionary* classes = drrxClassDictionary();
    // The name may by now stand for another class object, whose entry must stay.
    if (classes->at(cls->name()) == cls)
        classes->remove(cls->name());
    // Comes last, because the log and the dictionary still need the class's name.
    delete cls;
}

// Parents are found by name at each question, so the hierarchy is always built.
void drrxBuildClassHierarchy() { drrx::noteEvent("hierarchy", ""); }

static void defaultAbort(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

static DrRxAbortHandler g_abortHandler = defaultAbort;

DrRxAbortHandler drrxSetAbortHandler(DrRxAbortHandler handler)
{
    DrRxAbortHandler previous = g_abortHandler;
    // Null brings the default back, so g_abortHandler can be called without a check.
    g_abortHandler = handler ? handler : defaultAbort;
    return previous;
}

// The message is cut to 1023 characters and lives on this stack frame, so a handler must copy it
// to keep it. A handler that returns does not save the process: std::abort follows.
void drrx_abort(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_abortHandler(text);
    std::abort();
}
