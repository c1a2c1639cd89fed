/*
 * Turns a status code into the text of its enumerator by a linear search of a constant table, with
 * a fixed text for a code the table lacks.
 */
#include "host/drdb/output.h"

#include <iterator>

namespace {

struct StatusName {
    Drft::ErrorStatus status;
    const char* name;
};

// Each row pairs an enumerator with its own spelling. A status added to the enum needs a row here,
// or its text is the one for unknown codes.
constexpr StatusName kNames[] = {
    {Drft::eOk, "eOk"},
    {Drft::eNotImplementedYet, "eNotImplementedYet"},
    {Drft::eNotApplicable, "eNotApplicable"},
    {Drft::eInvalidInput, "eInvalidInput"},
    {Drft::eOutOfMemory, "eOutOfMemory"},
    {Drft::eDuplicateName, "eDuplicateName"},
    {Drft::eNullObjectPointer, "eNullObjectPointer"},
    {Drft::eNullObjectId, "eNullObjectId"},
    {Drft::eNoMemoryForObject, "eNoMemoryForObject"},
    {Drft::eKeyNotFound, "eKeyNotFound"},
    {Drft::eDuplicateKey, "eDuplicateKey"},
    {Drft::eWrongObjectType, "eWrongObjectType"},
    {Drft::eWrongDatabase, "eWrongDatabase"},
    {Drft::eNotOpenedImage, "eNotOpenedImage"},
    {Drft::eFileAccessRefused, "eFileAccessRefused"},
    {Drft::eWasErased, "eWasErased"},
    {Drft::eObjectGone, "eObjectGone"},
    {Drft::eOpenForWriteElsewhere, "eOpenForWriteElsewhere"},
    {Drft::eWasOpenForWrite, "eWasOpenForWrite"},
    {Drft::eWriteRefusedWhileRead, "eWriteRefusedWhileRead"},
    {Drft::eFilerError, "eFilerError"},
    {Drft::eNoDatabase, "eNoDatabase"},
    {Drft::eWrongBlock, "eWrongBlock"},
    {Drft::eVetoed, "eVetoed"},
    {Drft::eAlreadyLoaded, "eAlreadyLoaded"},
    {Drft::eLaterVersion, "eLaterVersion"},
};

}  // namespace

// The result is a string literal and never null, so callers may keep it and must not release it.
const char* drftErrorStatusText(Drft::ErrorStatus status)
{
    for (const StatusName& entry : kNames)
        if (entry.status == status)
            return entry.name;
    return "eUnknownErrorStatus";
}
