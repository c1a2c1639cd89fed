#pragma once
// The drawing a database function works on: the one given, else the host's working drawing.
#include "host/drdb/host_services.h"

class DrDbDatabase;

namespace hostext {

inline DrDbDatabase* drawingOrWorking(DrDbDatabase* db)
{
    return db ? db : s_pServices ? s_pServices->workingDatabase() : nullptr;
}

}  // namespace hostext
