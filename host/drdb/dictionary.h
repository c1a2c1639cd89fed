#pragma once
// Dictionaries: drawing objects under names, sorted by name without regard to case; and
// xrecords, objects that hold a chain of group-coded values.
#include <map>
#include <string>

#include "host/drdb/object.h"

class DrDbDictionaryIterator;

// Whether an entry brought from another drawing's dictionary (INSERT, XREF BIND, a
// write-out) is the thing the entry of its name in the destination's dictionary is. A host
// library whose objects take names that others may give to other things (images named
// after their files, which other folders hold too) adds a test for them; an entry that no
// test knows is the same thing as the entry of its name, and maps onto it. One that is
// another thing goes in under a name of its own: "name_2", "name_3", ..., the first free
// (or holding the same thing).
enum class DrDbEntryMatch { unknown, same, other };
using DrDbEntryMatchTest = DrDbEntryMatch (*)(const DrDbObject& brought, const DrDbObject& there);
DRDB_API void drdbAddEntryMatchTest(DrDbEntryMatchTest test);

struct DrDbNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class DRDB_API DrDbDictionary : public DrDbObject {
public:
    DrDbDictionary();
    ~DrDbDictionary() override;
    DRRX_DECLARE_MEMBERS(DrDbDictionary);

    // 22 when the name is missing (or its object erased).
    Drft::ErrorStatus getAt(const char* name, DrDbObjectId& id) const;
    Drft::ErrorStatus getAt(const char* name, DrDbObject*& object, DrDb::OpenMode mode) const;
    bool has(const char* name) const;
    bool has(DrDbObjectId id) const;
    // The name of an entry as a host string (freed with drutDelString); 22 when missing.
    Drft::ErrorStatus nameAt(DrDbObjectId id, char*& name) const;
    // Puts the object under the name and makes the dictionary its owner. An object of no
    // drawing joins the dictionary's (and stays open for write for the caller to close);
    // one of another drawing gives 35. An entry replaced is erased when the dictionary
    // owned it.
    Drft::ErrorStatus setAt(const char* name, DrDbObject* object, DrDbObjectId& id);
    // Removes the entry; the object stays, owned by nobody.
    Drft::ErrorStatus remove(const char* name);
    Drft::ErrorStatus remove(const char* name, DrDbObjectId& id);
    std::uint32_t numEntries() const;
    bool isTreatElementsAsHard() const;
    void setTreatElementsAsHard(bool hard);
    // Over the entries in name order, erased ones left out; deleted by the caller.
    DrDbDictionaryIterator* newIterator() const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::map<std::string, DrDbObjectId, DrDbNameLess> entries_;
    bool hard_ = false;
};

class DRDB_API DrDbDictionaryIterator {
public:
    explicit DrDbDictionaryIterator(std::vector<std::pair<std::string, DrDbObjectId>> entries);
    bool done() const { return at_ >= entries_.size(); }
    bool next();
    const char* name() const;
    DrDbObjectId objectId() const;
    Drft::ErrorStatus getObject(DrDbObject*& object, DrDb::OpenMode mode) const;

private:
    std::vector<std::pair<std::string, DrDbObjectId>> entries_;
    size_t at_ = 0;
};

class DrDbXrecordIterator;

class DRDB_API DrDbXrecord : public DrDbObject {
public:
    DrDbXrecord();
    ~DrDbXrecord() override;
    DRRX_DECLARE_MEMBERS(DrDbXrecord);

    // A copy of the chain, released with drutRelRb; null when empty; 6 when memory ran out.
    Drft::ErrorStatus rbChain(resbuf** chain) const;
    // The items one at a time, for a reader of a few of them (the caller deletes it; the
    // record stays open meanwhile and unchanged).
    DrDbXrecordIterator* newIterator() const;
    // Keeps a copy of the chain; 3 for a node whose group code carries no value.
    Drft::ErrorStatus setFromRbChain(const resbuf* chain);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    std::vector<std::uint8_t> chain_;
};

// An item is decoded only when it is asked for: the first items of a long record take no
// more than they hold.
class DRDB_API DrDbXrecordIterator {
public:
    explicit DrDbXrecordIterator(const std::vector<std::uint8_t>& chain) : chain_(chain) {}
    void start() { at_ = 0; }
    bool done() const { return at_ >= chain_.size(); }
    // 3 when done already.
    Drft::ErrorStatus next();
    // The group code of the item, 0 when done.
    int curRestype() const;
    // The item: its group code and value; a text or chunk in it is the caller's to free with
    // drutDelString. 3 when done, 6 when memory ran out for its text or chunk.
    Drft::ErrorStatus getCurResbuf(resbuf& item) const;

private:
    const std::vector<std::uint8_t>& chain_;
    size_t at_ = 0;
};
