#pragma once
// What the drawing-file harnesses share: a sample drawing for their seeds, the stop on a
// broken round trip, the check that a drawing read writes the same file twice, and the
// flows that clone what a drawing read holds into others.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace fuzzdrawing {

// A broken round trip: says what broke and stops, so libFuzzer keeps the input.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// A drawing with a layer, a dictionary and an xrecord of several value kinds.
inline DrDbDatabase* sample()
{
    auto* db = new DrDbDatabase;
    DrDbLayerTable* layers = nullptr;
    db->getSymbolTable(layers, DrDb::kForWrite);
    auto* layer = new DrDbLayerTableRecord;
    layer->setName("Walls");
    DrDbObjectId layerId;
    layers->add(layerId, layer);
    layer->close();
    layers->close();
    DrDbDictionary* named = nullptr;
    db->getNamedObjectsDictionary(named, DrDb::kForWrite);
    auto* xrecord = new DrDbXrecord;
    DrDbObjectId id;
    named->setAt("RECORD", xrecord, id);
    named->close();
    resbuf* chain = drutNewRb(RTSTR);
    chain->resval.rstring = drutNewString("value");
    chain->rbnext = drutNewRb(RTENAME);
    chain->rbnext->resval.rlname[0] = std::int32_t(layerId.serial());
    chain->rbnext->rbnext = drutNewRb(290);
    chain->rbnext->rbnext->resval.rint = 1;
    xrecord->setFromRbChain(chain);
    drutRelRb(chain);
    xrecord->close();
    return db;
}

// Runs with the environment variable set to a file name: writes the sample there through
// the writer and ends, for a seed corpus.
template <typename Write>
void writeSeedIfAsked(const char* variable, Write write)
{
    const char* file = std::getenv(variable);
    if (!file)
        return;
    DrDbDatabase* db = sample();
    const std::string bytes = write(db);
    delete db;
    if (std::FILE* out = std::fopen(file, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::exit(0);
}

namespace detail {

inline size_t live(const DrDbDatabase& db)
{
    size_t n = 0;
    for (DrDbObjectId id : db.objectIds())
        n += !id.isErased();
    return n;
}

inline DrDbObjectId blockNamed(DrDbDatabase& db, const char* name)
{
    DrDbBlockTable* blocks = nullptr;
    DrDbObjectId id;
    if (db.getSymbolTable(blocks, DrDb::kForRead) == Drft::eOk) {
        blocks->getAt(name, id);
        blocks->close();
    }
    return id;
}

// A folder of the process's own for the files the flows write, gone when it ends.
inline const std::string& scratch()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/drawfile.XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("no scratch folder");
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(scratch(), error);
        });
        return pattern;
    }();
    return folder;
}

}  // namespace detail

// Clones what the drawing holds into others, each flow either wholly, leaving a drawing
// that writes, or not at all: inserted into a new drawing; its model space's entities
// written out to a file (none left behind by a failure); bound, saved as a file, as the
// external reference of a new drawing (which keeps the reference on a failure).
template <typename Write>
void cloneEverywhere(DrDbDatabase* db, Write write)
{
    {
        DrDbDatabase into;
        const size_t before = detail::live(into);
        if (drdbInsertDrawing(&into, db) == Drft::eOk)
            write(&into);
        else if (detail::live(into) != before)
            fail("a failed insert left objects");
    }
    const std::string out = detail::scratch() + "/out.pld";
    DrArray<DrDbObjectId> ids;
    DrDbObject* model = nullptr;
    if (drdbOpenDrDbObject(model, detail::blockNamed(*db, kDrDbModelSpace), DrDb::kForRead) == Drft::eOk) {
        DrDbBlockTableRecordIterator* raw = nullptr;
        static_cast<DrDbBlockTableRecord*>(model)->newIterator(raw);
        std::unique_ptr<DrDbBlockTableRecordIterator> it(raw);
        for (DrDbObjectId id; it && !it->done(); it->step())
            if (it->getEntityId(id) == Drft::eOk)
                ids.append(id);
        model->close();
    }
    std::error_code error;
    if (!ids.isEmpty()) {
        if (drdbWblockObjects(db, ids, out.c_str()) == Drft::eOk) {
            DrDbDatabase* read = nullptr;
            if (drdbReadDrawingFile(read, out.c_str()) != Drft::eOk)
                fail("entities written out do not read");
            delete read;
        } else if (std::filesystem::exists(out, error)) {
            fail("a failed write-out left a file");
        }
        std::filesystem::remove(out, error);
    }
    const std::string site = detail::scratch() + "/site.pld";
    if (drdbSaveDrawing(db, site.c_str()) != Drft::eOk)
        return;
    {
        DrDbDatabase host;
        DrDbBlockTable* blocks = nullptr;
        DrDbObjectId bound;
        if (host.getSymbolTable(blocks, DrDb::kForWrite) != Drft::eOk)
            fail("no drawing to bind into");
        auto* made = new DrDbBlockTableRecord;
        made->setName("SITE");
        made->setPathName(site.c_str());
        if (blocks->add(bound, made) != Drft::eOk)
            fail("no reference to bind");
        made->close();
        blocks->close();
        const size_t before = detail::live(host);
        if (drdbResolveXrefs(&host) == Drft::eOk) {
            if (drdbBindXref(&host, bound) == Drft::eOk)
                write(&host);
            else if (detail::live(host) != before)
                fail("a failed bind left objects");
        }
    }
    std::filesystem::remove(site, error);
}

}  // namespace fuzzdrawing
