// The file-access reactors of the drawing's image dictionary hear every file the override
// attaches, opens, closes, lets go or renames; an open or a rename may be refused, or be
// given another path to use.
#include <functional>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/override_p.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"

namespace {

using FileAccessCall = std::function<int(DrDbRasterImageDefFileAccessReactor*)>;

// Asks the transient file-access reactors in the order of the dictionary's list; the first
// non-zero answer ends the round and is returned.
int tellFileAccessReactors(const DrDbRasterImageDef* definition, const FileAccessCall& call)
{
    DrDbDatabase* db = definition ? definition->database() : nullptr;
    if (!db && s_pServices)
        db = s_pServices->workingDatabase();
    const DrDbObjectId dictionaryId = DrDbRasterImageDef::imageDictionary(db);
    DrDbObject* dictionary = nullptr;
    if (dictionaryId.isNull() || drdbOpenDrDbObject(dictionary, dictionaryId, DrDb::kForRead) != Drft::eOk)
        return 0;
    // A reactor may come or go while the others are told: the round works on a copy.
    const DrArray<void*> reactors = *dictionary->reactors();
    int answer = 0;
    for (void* entry : reactors) {
        if (drdbIsPersistentReactor(entry))
            continue;
        auto* object = static_cast<DrRxObject*>(entry);
        if (!object->isKindOf(DrDbRasterImageDefFileAccessReactor::desc()))
            continue;
        answer = call(static_cast<DrDbRasterImageDefFileAccessReactor*>(object));
        if (answer != 0)
            break;
    }
    dictionary->close();
    return answer;
}

// Takes a path a reactor handed back (a host string) into the replacement.
void takeReplacement(char*& handed, std::string& replacement)
{
    if (!handed)
        return;
    replacement = handed;
    drutDelString(handed);
    handed = nullptr;
}

}  // namespace

void enabler::fileAttached(const DrDbRasterImageDef* definition, const char* name)
{
    tellFileAccessReactors(definition, [&](DrDbRasterImageDefFileAccessReactor* reactor) {
        reactor->onAttach(definition, name);
        return 0;
    });
}

void enabler::fileDetached(const DrDbRasterImageDef* definition, const char* name)
{
    tellFileAccessReactors(definition, [&](DrDbRasterImageDefFileAccessReactor* reactor) {
        reactor->onDetach(definition, name);
        return 0;
    });
}

void enabler::fileClosed(const DrDbRasterImageDef* definition, const char* name)
{
    tellFileAccessReactors(definition, [&](DrDbRasterImageDefFileAccessReactor* reactor) {
        reactor->onClose(definition, name);
        return 0;
    });
}

int enabler::fileOpening(const DrDbRasterImageDef* definition, const char* name, const char* secondName, int& found,
                         std::string& replacement)
{
    return tellFileAccessReactors(definition, [&](DrDbRasterImageDefFileAccessReactor* reactor) {
        char* handed = nullptr;
        const int answer = reactor->onOpen(definition, name, secondName, found, handed);
        takeReplacement(handed, replacement);
        return answer;
    });
}

int enabler::pathChanging(const DrDbRasterImageDef* definition, const char* oldName, const char* newName, int& found,
                          std::string& replacement)
{
    return tellFileAccessReactors(definition, [&](DrDbRasterImageDefFileAccessReactor* reactor) {
        char* handed = nullptr;
        const int answer = reactor->onPathChange(definition, oldName, newName, found, handed);
        takeReplacement(handed, replacement);
        return answer;
    });
}

void VexiPixaDefImpImpRasterImageDef::notifyOnAttach(const char* name) const { enabler::fileAttached(self(), name); }

void VexiPixaDefImpImpRasterImageDef::notifyOnDetach(const char* name) const { enabler::fileDetached(self(), name); }

void VexiPixaDefImpImpRasterImageDef::notifyOnClose(const char* name) const { enabler::fileClosed(self(), name); }

int VexiPixaDefImpImpRasterImageDef::notifyOnOpen(const char* name, const char* secondName, int& found,
                                                  std::string& replacement) const
{
    return enabler::fileOpening(self(), name, secondName, found, replacement);
}

int VexiPixaDefImpImpRasterImageDef::notifyOnPathChange(const char* oldName, const char* newName, int& found,
                                                        std::string& replacement) const
{
    return enabler::pathChanging(self(), oldName, newName, found, replacement);
}
