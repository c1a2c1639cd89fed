#pragma once
// Names of drawing objects: a process-unique serial, 0 for the null id. An id outlives its
// object: it still tells the drawing it belonged to and whether the object was erased.
#include <compare>
#include <cstdint>

#include "host/base/error_status.h"
#include "host/base/export.h"

class DrDbDatabase;

// A drawing's own name of an object: a 64-bit number shown in hexadecimal.
class DRDB_API DrDbHandle {
public:
    DrDbHandle() = default;
    explicit DrDbHandle(std::uint64_t value) : value_(value) {}
    // From hexadecimal text; text that is not hexadecimal (or too long) gives the null handle.
    explicit DrDbHandle(const char* hex);
    bool isNull() const { return value_ == 0; }
    std::uint64_t value() const { return value_; }
    // Upper-case hexadecimal without leading zeros; false when the buffer is too small.
    bool getIntoAsciiBuffer(char* buffer, int length) const;
    friend auto operator<=>(const DrDbHandle&, const DrDbHandle&) = default;

private:
    std::uint64_t value_ = 0;
};

class DRDB_API DrDbObjectId {
public:
    DrDbObjectId() = default;
    explicit DrDbObjectId(std::uint32_t serial) : serial_(serial) {}
    static const DrDbObjectId kNull;

    bool isNull() const { return serial_ == 0; }
    std::uint32_t serial() const { return serial_; }
    void setNull() { serial_ = 0; }
    // The drawing the object belongs to (null for the null id or an id of no drawing).
    DrDbDatabase* database() const;
    DrDbHandle handle() const;
    bool isErased() const;
    // True while the object can be opened: it exists and its drawing is open.
    bool isValid() const;
    friend auto operator<=>(const DrDbObjectId&, const DrDbObjectId&) = default;

private:
    std::uint32_t serial_ = 0;
};

// The command language's name of an entity: {serial, 0}.
DRDB_API Drft::ErrorStatus drdbGetAdsName(std::int32_t (&name)[2], DrDbObjectId id);
DRDB_API Drft::ErrorStatus drdbGetObjectId(DrDbObjectId& id, const std::int32_t* name);
