// Dictionaries: the named-objects dictionary, dictionaries below it and extension
// dictionaries.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/working_drawing_p.h"

namespace {

constexpr unsigned kCannotMakeDictionary = 14034;
constexpr unsigned kNoExtensionDictionary = 14035;

// An object already open for write counts as success, since the caller can write to it either way.
bool upgraded(Drft::ErrorStatus status) { return status == Drft::eOk || status == Drft::eWasOpenForWrite; }

// An object that is already writable is not upgraded again.
bool upgradeToWrite(DrDbObject* object) { return object->isWriteEnabled() || upgraded(object->upgradeOpen()); }

// The object as a dictionary; anything else is closed.
DrDbDictionary* asDictionary(DrDbObject* object)
{
    // An object of another class is closed here because the caller gets null and would have
    // nothing left to close. A null object simply gives null.
    auto* dictionary = dynamic_cast<DrDbDictionary*>(object);
    if (!dictionary && object)
        object->close();
    return dictionary;
}

DrDbDictionary* openDictionary(const DrDbObjectId& id, DrDb::OpenMode mode)
{
    DrDbObject* object = nullptr;
    // The class descriptor is passed to the open call, so an object of another class makes the
    // open fail. That is what allows the plain static_cast.
    return drdbOpenDrDbObject(object, id, DrDbDictionary::desc(), mode) == Drft::eOk
               ? static_cast<DrDbDictionary*>(object)
               : nullptr;
}

// A new dictionary stored under the name in the parent (open for write), or null after the
// store's failure was printed and shown.
DrDbDictionary* storeNewDictionary(DrDbDictionary* parent, const char* name)
{
    auto* dictionary = new DrDbDictionary;
    DrDbObjectId id;
    // eOk is zero, so the branch is entered for failures only. On success the new dictionary is
    // returned still open, and the caller must close it.
    if (const Drft::ErrorStatus status = parent->setAt(name, dictionary, id)) {
        // A dictionary that was not stored has no database to own it, so it is deleted, not
        // closed.
        delete dictionary;
        Vexi::rxErrorMsg(status);
        Vexi::stopAlertBox(hostext::moduleMessage(kCannotMakeDictionary, name ? name : ""));
        return nullptr;
    }
    return dictionary;
}

// The key under which the dictionary holds the object.
int entryName(const DrDbDictionary* dictionary, const DrDbObjectId& id, VexiRmCString& name)
{
    char* key = nullptr;
    // When the dictionary does not hold the object, name keeps its earlier value and 0 is
    // returned.
    if (dictionary->nameAt(id, key) != Drft::eOk)
        return 0;
    name = key;
    // The key is a string allocated by nameAt for the caller, so it is released once name has been
    // set from it.
    drutDelString(key);
    return 1;
}

// Opened in the current transaction for a transaction-resident owner, else directly.
Drft::ErrorStatus openBeside(const DrDbObject* owner, DrDbObject*& object, const DrDbObjectId& id,
                             DrDb::OpenMode mode)
{
    // What is opened this way belongs to the transaction, so callers should release it through
    // closeUnlessInTransaction and not with a plain close().
    if (owner->isTransactionResident())
        return Drft::ErrorStatus(Vexi::openInTrans(object, id, mode, false));
    return drdbOpenDrDbObject(object, id, mode);
}

void closeUnlessInTransaction(DrDbObject* object)
{
    // A transaction-resident object is closed when its transaction ends, so closing it here would
    // be one close too many.
    if (!object->isTransactionResident())
        object->close();
}

}  // namespace

// On success the root is returned open in the requested mode and the caller must close it. A
// missing drawing gives null without a message, while a failed open is reported.
DrDbDictionary* Vexi::openRootDictionary(DrDb::OpenMode mode, DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    if (!db)
        return nullptr;
    DrDbDictionary* root = nullptr;
    if (const Drft::ErrorStatus status = db->getNamedObjectsDictionary(root, mode)) {
        rxErrorMsg(status);
        return nullptr;
    }
    return root;
}

DrDbObjectId Vexi::getRootDictionaryId(DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    return db ? db->namedObjectsDictionaryId() : DrDbObjectId::kNull;
}

// Works on a parent the caller has open and leaves it open. If an entry had to be created, the
// parent stays upgraded to write afterwards.
DrDbObjectId Vexi::getSubDictionaryId(const char* name, int create, DrDbDictionary* parent)
{
    if (!parent)
        return DrDbObjectId::kNull;
    DrDbObjectId id;
    const Drft::ErrorStatus status = parent->getAt(name, id);
    if (status == Drft::eOk)
        return id;
    // Only a missing key leads on to creation. Another failure is shown and ends the call, so that
    // a new dictionary is not stored over a problem.
    if (status != Drft::eKeyNotFound) {
        rxErrorAlert(status);
        return DrDbObjectId::kNull;
    }
    if (!create)
        return DrDbObjectId::kNull;
    // The upgrade waits until a new entry is really needed, so a plain lookup works with a parent
    // open for read.
    if (!parent->isWriteEnabled()) {
        const Drft::ErrorStatus upgrade = parent->upgradeOpen();
        if (!upgraded(upgrade)) {
            rxErrorAlert(upgrade);
            return DrDbObjectId::kNull;
        }
    }
    auto* dictionary = new DrDbDictionary;
    if (parent->setAt(name, dictionary, id) != Drft::eOk) {
        delete dictionary;
        return DrDbObjectId::kNull;
    }
    // Only the id is handed back, so the new dictionary must not be left open.
    dictionary->close();
    return id;
}

DrDbDictionary* Vexi::openDictionaryForRead(const char* name, DrDbDictionary* parent)
{
    DrDbObject* entry = nullptr;
    // The parent stays open for its caller, and an entry that is not a dictionary is closed again
    // by asDictionary.
    if (!parent || parent->getAt(name, entry, DrDb::kForRead) != Drft::eOk)
        return nullptr;
    return asDictionary(entry);
}

DrDbDictionary* Vexi::openDictionaryForRead(const char* name, DrDbDatabase* db)
{
    DrDbDictionary* root = openRootDictionary(DrDb::kForRead, db);
    if (!root)
        return nullptr;
    DrDbDictionary* dictionary = openDictionaryForRead(name, root);
    // The root can be closed while the entry stays open, as each was opened separately. The caller
    // is left with one object to close.
    root->close();
    return dictionary;
}

DrDbDictionary* Vexi::openDictionaryForRead(const char* name, const DrDbObjectId& parent)
{
    if (parent.isNull())
        return nullptr;
    // The parent id may name an object of another class, which asDictionary closes and turns into
    // null.
    DrDbDictionary* owner = asDictionary(openDrDbObject(parent, DrDb::kForRead));
    if (!owner)
        return nullptr;
    DrDbDictionary* dictionary = openDictionaryForRead(name, owner);
    owner->close();
    return dictionary;
}

DrDbDictionary* Vexi::openDictionaryForWrite(const char* name, int create, DrDbDictionary* parent)
{
    if (!parent)
        return nullptr;
    DrDbObject* entry = nullptr;
    // An existing entry is opened for write directly, without upgrading the parent. The parent
    // needs write access only when a new entry is stored.
    const Drft::ErrorStatus status = parent->getAt(name, entry, DrDb::kForWrite);
    if (status == Drft::eOk)
        return asDictionary(entry);
    if (status != Drft::eKeyNotFound) {
        rxErrorMsg(status);
        return nullptr;
    }
    // Storing needs the parent open for write; a caller's read open is upgraded rather than
    // have the host stop at the store.
    if (!create || !upgradeToWrite(parent))
        return nullptr;
    return storeNewDictionary(parent, name);
}

DrDbDictionary* Vexi::openDictionaryForWrite(const char* name, int create, DrDbDatabase* db)
{
    // The root is opened for write from the start, even if the entry turns out to exist. A root
    // that cannot be opened that way gives null.
    DrDbDictionary* root = openRootDictionary(DrDb::kForWrite, db);
    if (!root)
        return nullptr;
    DrDbDictionary* dictionary = openDictionaryForWrite(name, create, root);
    root->close();
    return dictionary;
}

DrDbDictionary* Vexi::openDictionaryForWrite(const char* name, int create, const DrDbObjectId& parent)
{
    if (parent.isNull())
        return nullptr;
    DrDbDictionary* owner = asDictionary(openDrDbObject(parent, DrDb::kForWrite));
    if (!owner)
        return nullptr;
    DrDbDictionary* dictionary = openDictionaryForWrite(name, create, owner);
    owner->close();
    return dictionary;
}

DrDbObjectId Vexi::getRegularDictionaryId(const char* name, int create, DrDbDatabase* db)
{
    DrDbDictionary* root = openRootDictionary(DrDb::kForRead, db);
    if (!root)
        return DrDbObjectId::kNull;
    DrDbObjectId id;
    // The root is opened for read and upgraded only if the name was not found and create is set.
    // openDictionaryForWrite then looks the name up once more before it stores a new dictionary.
    if (root->getAt(name, id) != Drft::eOk && create && upgraded(root->upgradeOpen()))
        if (DrDbDictionary* made = openDictionaryForWrite(name, 1, root)) {
            id = made->objectId();
            made->close();
        }
    // Reached whether or not an entry was found or made. The id is still null if neither happened.
    root->close();
    return id;
}

int Vexi::lookUpMainDictName(const DrDbObjectId& id, VexiRmCString& name)
{
    DrDbObject* object = nullptr;
    // Opening with the dictionary class means that an id of another kind of object returns 0
    // before the root is searched.
    if (drdbOpenDrDbObject(object, id, DrDbDictionary::desc(), DrDb::kForRead) != Drft::eOk)
        return 0;
    // The database is read while the object is open, and the object is closed before the root
    // dictionary is opened.
    DrDbDatabase* db = object->database();
    object->close();
    DrDbDictionary* root = db ? openDictionary(db->namedObjectsDictionaryId(), DrDb::kForRead) : nullptr;
    if (!root)
        return 0;
    const int found = entryName(root, id, name);
    root->close();
    return found;
}

int Vexi::lookUpDictEntryName(const DrDbObjectId& id, VexiRmCString& name)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
        return 0;
    // The search goes through the object's owner instead of the root, so this works at other
    // levels too. An owner that is not a dictionary makes openDictionary fail and gives 0.
    const DrDbObjectId ownerId = object->ownerId();
    object->close();
    DrDbDictionary* owner = openDictionary(ownerId, DrDb::kForRead);
    if (!owner)
        return 0;
    const int found = entryName(owner, id, name);
    owner->close();
    return found;
}

DrDbObjectId Vexi::getExtDictId(DrDbObject* object, int create)
{
    if (!object)
        return DrDbObjectId::kNull;
    DrDbObjectId id = object->extensionDictionary();
    // An erased extension dictionary counts as missing: with create set a new one is requested,
    // and without it the last line turns the erased id into null.
    if ((id.isNull() || id.isErased()) && create) {
        if (const Drft::ErrorStatus status = object->createExtensionDictionary()) {
            rxErrorAlert(status);
            return DrDbObjectId::kNull;
        }
        // The id is read again because the one fetched earlier was null or erased.
        id = object->extensionDictionary();
    }
    return id.isErased() ? DrDbObjectId::kNull : id;
}

DrDbDictionary* Vexi::openExtDictForRead(const DrDbObject* object)
{
    if (!object || object->extensionDictionary().isNull())
        return nullptr;
    return openDictionary(object->extensionDictionary(), DrDb::kForRead);
}

DrDbDictionary* Vexi::openExtDictForWrite(DrDbObject* object, int create)
{
    if (!object)
        return nullptr;
    if (object->extensionDictionary().isNull() || object->extensionDictionary().isErased()) {
        if (!create)
            return nullptr;
        if (const Drft::ErrorStatus status = object->createExtensionDictionary()) {
            rxErrorAlert(status);
            return nullptr;
        }
        // Creation reported success, yet the object still has no extension dictionary. This case
        // is shown to the user instead of opening a null id.
        if (object->extensionDictionary().isNull()) {
            stopAlertBox(hostext::moduleText(kNoExtensionDictionary));
            return nullptr;
        }
    }
    return openDictionary(object->extensionDictionary(), DrDb::kForWrite);
}

DrDbDictionary* Vexi::openSubExtDictForRead(const DrDbObject* object, const char* name)
{
    DrDbDictionary* extension = openExtDictForRead(object);
    if (!extension)
        return nullptr;
    // The extension dictionary is needed only for the lookup and is closed right after it, which
    // leaves the caller one object to close.
    DrDbDictionary* dictionary = openDictionaryForRead(name, extension);
    extension->close();
    return dictionary;
}

DrDbDictionary* Vexi::openSubExtDictForWrite(DrDbObject* object, const char* name, int create)
{
    // create applies to both levels: a missing extension dictionary is made first, then the named
    // one in it.
    DrDbDictionary* extension = openExtDictForWrite(object, create);
    if (!extension)
        return nullptr;
    DrDbObjectId id;
    const Drft::ErrorStatus status = extension->getAt(name, id);
    // An entry that exists, or a lookup that failed for another reason, ends here. The extension
    // dictionary is closed before the entry is opened by its id.
    if (status != Drft::eKeyNotFound) {
        extension->close();
        return status == Drft::eOk ? openDictionary(id, DrDb::kForWrite) : nullptr;
    }
    // The extension dictionary is already open for write, so the new one can be stored at once. It
    // stays open after the extension is closed.
    DrDbDictionary* dictionary = create ? storeNewDictionary(extension, name) : nullptr;
    extension->close();
    return dictionary;
}

DrDbObject* Vexi::openSubExtDictObject(DrDbObject* object, const char* dictName, const char* key,
                                       DrDb::OpenMode mode)
{
    DrDbDictionary* dictionary = openSubExtDictForRead(object, dictName);
    if (!dictionary)
        return nullptr;
    DrDbObjectId id;
    const Drft::ErrorStatus status = dictionary->getAt(key, id);
    dictionary->close();
    // A missing key is shown to the user, while a missing dictionary returned null quietly above.
    if (status != Drft::eOk) {
        rxErrorAlert(status);
        return nullptr;
    }
    return openDrDbObject(id, mode);
}

DrDbObjectId Vexi::getSubExtDictId(DrDbObject* object, const char* name, int create)
{
    const DrDbObjectId extensionId = getExtDictId(object, create);
    if (extensionId.isNull())
        return DrDbObjectId::kNull;
    DrDbObject* opened = nullptr;
    // Opened the same way as the object itself, inside the transaction or directly, so each exit
    // below has to use closeUnlessInTransaction.
    if (openBeside(object, opened, extensionId, DrDb::kForRead) != Drft::eOk)
        return DrDbObjectId::kNull;
    auto* extension = dynamic_cast<DrDbDictionary*>(opened);
    if (!extension) {
        closeUnlessInTransaction(opened);
        return DrDbObjectId::kNull;
    }
    DrDbObjectId id;
    // The order of the tests matters: the extension dictionary is upgraded only when the name is
    // missing and may be created.
    if (extension->getAt(name, id) == Drft::eKeyNotFound && create && upgradeToWrite(extension)) {
        auto* dictionary = new DrDbDictionary;
        if (extension->setAt(name, dictionary, id) != Drft::eOk) {
            delete dictionary;
            // Makes sure the failure is returned as a null id.
            id.setNull();
        } else {
            // The new dictionary then owns its entries as hard references. The other creating
            // functions here do not set this.
            dictionary->setTreatElementsAsHard(true);
            DrDbTransactionManager* transactions = s_pServices ? s_pServices->transactionManager() : nullptr;
            // If the extension dictionary lives in a transaction, the new one is handed to it and
            // left open for it to close. Without a transaction manager, or when the handover
            // fails, it is closed here.
            if (!extension->isTransactionResident() || !transactions ||
                transactions->addNewlyCreatedDrDbObject(dictionary) != Drft::eOk)
                dictionary->close();
        }
    }
    closeUnlessInTransaction(extension);
    return id;
}

DrDbDictionary* Vexi::openSubExtDict(DrDbObject* object, const char* name, DrDb::OpenMode mode)
{
    // Opening for read never creates anything, while another mode creates the missing levels
    // first.
    const DrDbObjectId id = getSubExtDictId(object, name, mode != DrDb::kForRead);
    if (id.isNull())
        return nullptr;
    DrDbObject* opened = nullptr;
    // How the result is released depends on the object: if that is transaction-resident, the
    // dictionary belongs to the transaction, otherwise the caller must close it.
    if (openBeside(object, opened, id, mode) != Drft::eOk)
        return nullptr;
    auto* dictionary = dynamic_cast<DrDbDictionary*>(opened);
    if (!dictionary)
        closeUnlessInTransaction(opened);
    return dictionary;
}
