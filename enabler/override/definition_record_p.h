#pragma once
// The part of a definition's drawing record shaped like the host's own image definition
// record, which the standard override and the custom definition both file: the size, the
// source name (and the active one for undo), whether the image is loaded, the units, the
// resolution, and the owner for purge and wblock records.
#include <cstdint>
#include <string>

#include "host/drdb/filer.h"
#include "host/drdb/object_id.h"
#include "host/drge/vector2d.h"

class DrDbObject;

namespace enabler {

// A host text read from a filer, released when it goes.
struct FilerText {
    char* text = nullptr;
    FilerText() = default;
    FilerText(const FilerText&) = delete;
    FilerText& operator=(const FilerText&) = delete;
    ~FilerText();
    std::string value() const { return text ? text : ""; }
};

// A filer's text as a string; none is empty.
inline std::string textOf(const char* text) { return text ? text : ""; }

struct HostDefinitionFields {
    DrGeVector2d size;
    std::string source;
    std::string active;  // filed by undo only
    bool loaded = false;
    std::int8_t units = 0;
    DrGeVector2d resolution;
    DrDbObjectId owner;  // filed by purge and wblock records only
};

// Writes the fields after the class version (and an in-memory block); the source name is
// entered with the drawing's file dependencies.
void writeHostDefinitionFields(DrDbDwgFiler* filer, const DrDbObject* definition, const HostDefinitionFields& fields);
// Reads them whole, in the order written; the filer's status tells whether they stand. A
// purge record's owner is read only when asked: where it ends the record it is left to
// the caller, where more follows it must be read.
Drft::ErrorStatus readHostDefinitionFields(DrDbDwgFiler* filer, HostDefinitionFields& fields, bool purgeOwner);

}  // namespace enabler
