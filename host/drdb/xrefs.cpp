// External references: the drawings a host drawing's xref block records stand for, read
// as drawings of their own, each file once per host drawing however many records (or
// referenced drawings) name it, and kept until the host drawing goes.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/event.h"
#include "host/drdb/host_services.h"
#include "host/drdb/hooks.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/xref_graph.h"

namespace {

namespace fs = std::filesystem;

struct Loaded {
    std::unique_ptr<DrDbDatabase> db;  // null when the file did not read
    Drft::ErrorStatus status = Drft::eOk;
    fs::file_time_type stamp;  // the file's time when it was read or the graph last filled
};

struct Reference {
    DrDbDatabase* from;  // the drawing that holds the record
    DrDbObjectId record;
    std::string file;  // key of files
};

struct XrefSet {
    std::map<std::string, Loaded> files;
    std::vector<Reference> references;  // in the order met
};

std::map<const DrDbDatabase*, XrefSet>& sets()
{
    static std::map<const DrDbDatabase*, XrefSet> all;
    return all;
}

std::string fileKey(const std::string& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

fs::file_time_type stampOf(const std::string& file)
{
    std::error_code error;
    const fs::file_time_type stamp = fs::last_write_time(file, error);
    return error ? fs::file_time_type::min() : stamp;
}

// The xref block records of a drawing with their paths.
std::vector<std::pair<DrDbObjectId, std::string>> xrefRecords(DrDbDatabase* db)
{
    std::vector<std::pair<DrDbObjectId, std::string>> found;
    DrDbBlockTable* blocks = nullptr;
    if (db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return found;
    DrDbSymbolTableIterator* raw = nullptr;
    blocks->newIterator(raw);
    std::unique_ptr<DrDbSymbolTableIterator> it(raw);
    for (; it && !it->done(); it->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        if (it->getRecord(record, DrDb::kForRead) != Drft::eOk)
            continue;
        const char* path = "";
        auto* block = static_cast<DrDbBlockTableRecord*>(record);
        if (block->pathName(path) == Drft::eOk && *path)
            found.emplace_back(block->objectId(), path);
        record->close();
    }
    blocks->close();
    return found;
}

// Reads what the drawing refers to, and what that refers to in turn; a file already in the
// set (also one being read further up, for drawings that refer to each other) is not read
// again. The first failure is answered; the others are still tried.
Drft::ErrorStatus resolve(XrefSet& set, DrDbDatabase* db)
{
    Drft::ErrorStatus first = Drft::eOk;
    for (const auto& [record, path] : xrefRecords(db)) {
        const std::string key = fileKey(drdb::xrefFile(path, db));
        set.references.push_back({db, record, key});
        auto [at, added] = set.files.try_emplace(key);
        if (!added) {
            if (first == Drft::eOk)
                first = at->second.status;
            continue;
        }
        DrDbDatabase* read = nullptr;
        at->second.stamp = stampOf(key);
        at->second.status = drdbReadDrawingFile(read, key.c_str());
        at->second.db.reset(read);
        if (at->second.status != Drft::eOk) {
            if (first == Drft::eOk)
                first = at->second.status;
            continue;
        }
        if (Drft::ErrorStatus status = resolve(set, read); status != Drft::eOk && first == Drft::eOk)
            first = status;
        if (DrRxEvent* events = drrxEvent())
            events->fire(&DrRxEventReactor::xrefDatabaseRead, db, read, key.c_str());
    }
    return first;
}

const Loaded* loadedOf(DrDbObjectId record)
{
    for (const auto& [host, set] : sets())
        for (const Reference& reference : set.references)
            if (reference.record == record)
                return &set.files.at(reference.file);
    return nullptr;
}

}  // namespace

Drft::ErrorStatus drdbResolveXrefs(DrDbDatabase* host)
{
    if (!host)
        return Drft::eNoDatabase;
    // Read again from scratch: the set goes only after the new one is made, so that a
    // drawing read before is never left dangling in between.
    XrefSet fresh;
    const Drft::ErrorStatus status = resolve(fresh, host);
    XrefSet old = std::move(sets()[host]);
    sets()[host] = std::move(fresh);
    return status;
}

void drdb::forgetXrefs(const DrDbDatabase* host)
{
    auto found = sets().find(host);
    if (found == sets().end())
        return;
    // Taken out first: the drawings going call back here for their own.
    XrefSet going = std::move(found->second);
    sets().erase(found);
}

std::string drdb::xrefFile(const std::string& path, const DrDbDatabase* db)
{
    const fs::path named(path), folder(drdbNamesFolder(db));
    return named.is_relative() && !folder.empty() ? (folder / named).string() : path;
}

void drdb::adoptClonedXrefs(DrDbDatabase* host, const DrDbIdMapping& mapping)
{
    auto found = sets().find(host);
    if (found == sets().end())
        return;
    std::vector<Reference>& references = found->second.references;
    std::vector<Reference> adopted;
    for (const Reference& reference : references) {
        DrDbIdPair pair(reference.record, DrDbObjectId::kNull, false);
        if (mapping.compute(pair))
            adopted.push_back({host, pair.value(), reference.file});
    }
    references.insert(references.end(), adopted.begin(), adopted.end());
}

void drdb::forgetXrefRecord(DrDbObjectId record)
{
    for (auto& [host, set] : sets())
        std::erase_if(set.references, [&](const Reference& reference) { return reference.record == record; });
}

Drft::ErrorStatus drdb::xrefStatus(DrDbObjectId record)
{
    const Loaded* loaded = loadedOf(record);
    return loaded ? loaded->status : Drft::eKeyNotFound;
}

DrDbDatabase* DrDbBlockTableRecord::xrefDatabase(bool) const
{
    assertReadEnabled();
    if (path_.empty())
        return nullptr;
    const Loaded* loaded = loadedOf(objectId());
    return loaded ? loaded->db.get() : nullptr;
}

// The graph of the drawing and every drawing it reaches: a node per drawing with the
// record that first referred to it, an edge per reference. A drawing whose file changed
// since it was read or the graph last filled carries 0x10. The host's configured answer
// comes first, for the tests of failing fills.
Drft::ErrorStatus DrHostInternals::fillXrefGraph(DrDbXrefGraph& graph, DrDbDatabase* db)
{
    if (Drft::ErrorStatus status = hosttest::servicesAnswers().xrefGraphStatus)
        return status;
    // No working drawing: nothing to fill.
    if (!db)
        return Drft::eOk;
    if (!graph.xrefNode(db))
        graph.addNode(new DrDbXrefGraphNode(db, DrDbObjectId::kNull, 0));
    auto found = sets().find(db);
    if (found == sets().end())
        return Drft::eOk;
    for (const Reference& reference : found->second.references) {
        Loaded& loaded = found->second.files.at(reference.file);
        if (!loaded.db)
            continue;
        DrDbXrefGraphNode* to = graph.xrefNode(loaded.db.get());
        if (!to) {
            const fs::file_time_type now = stampOf(reference.file);
            const int flags = now != loaded.stamp ? DrDbXrefGraphNode::kXrefChanged : 0;
            loaded.stamp = now;
            to = graph.addNode(new DrDbXrefGraphNode(loaded.db.get(), reference.record, flags));
        }
        // Two records of one drawing naming the same file make one edge.
        DrDbXrefGraphNode* from = graph.xrefNode(reference.from);
        bool linked = false;
        for (int k = 0; k < to->numIn() && !linked; ++k)
            linked = to->in(k) == from;
        if (!linked)
            graph.addEdge(from, to);
    }
    return Drft::eOk;
}
