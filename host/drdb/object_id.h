#pragma once
// Names of drawing objects: a process-unique serial, 0 for the null id.
#include <cstdint>

#include "host/base/export.h"

class DRDB_API DrDbObjectId {
public:
    DrDbObjectId() = default;
    explicit DrDbObjectId(std::uint32_t serial) : serial_(serial) {}
    static const DrDbObjectId kNull;

    bool isNull() const { return serial_ == 0; }
    std::uint32_t serial() const { return serial_; }
    void setNull() { serial_ = 0; }
    friend auto operator<=>(const DrDbObjectId&, const DrDbObjectId&) = default;

private:
    std::uint32_t serial_ = 0;
};
