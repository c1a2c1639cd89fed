#pragma once
// What the drawing-file harnesses share: a sample drawing for their seeds, the stop on a
// broken round trip, and the check that a drawing read writes the same file twice.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace fuzzdrawing
