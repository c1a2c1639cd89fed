#pragma once
// What the drawing's answers mean to the user: words first, the status after them, as
// planora and its command modules say them.
#include <cstdint>
#include <string>

#include "host/base/error_status.h"
#include "host/drdb/database.h"

// The drawing answers 20 for a new object only once it has given out its last handle.
inline constexpr const char* kLastHandleGivenOut = "the drawing has given out its last handle";

// True once the drawing has no handle left for a new object: what fails then, whatever
// status it answers, fails for that.
inline bool lastHandleGivenOut(const DrDbDatabase* db)
{
    return db && db->handseed().value() == UINT64_MAX;
}

// The words for a status a user meets, with the status after them; empty for one that has
// none, which the caller says as it says statuses.
inline std::string statusWords(Drft::ErrorStatus status)
{
    if (status == Drft::eNoMemoryForObject)
        return std::string(kLastHandleGivenOut) + " (status " + std::to_string(int(status)) + ")";
    return {};
}
