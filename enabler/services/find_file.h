#pragma once
// Finds the file of an image definition whose stored path no longer leads to it: through
// the host's own file search and the host's project search paths, with the name as given
// and with its bare file name. An acceptor decides whether a candidate is the image.

#include "enabler/export.h"
#include "host/base/error_status.h"

#include <string>

class DrDbDatabase;

class VEXI_ENABLER_API CFindFile {
public:
    // 0 accepts the candidate path, anything else rejects it.
    using Acceptor = Drft::ErrorStatus (*)(const char* path);

    // 0 with the accepted file's full path in found; 22 when nothing was found anywhere,
    // else the acceptor's last rejection. extensions: without dots, separated by ';' (null
    // is an empty list). A null acceptor accepts every file found.
    static Drft::ErrorStatus searchForFile(DrDbDatabase* database, std::string& found, const char* fileName,
                                           const char* extensions, Acceptor acceptor);

private:
    static Drft::ErrorStatus searchPlanoraPaths(DrDbDatabase* database, std::string& found, const char* fileName,
                                                const char* extensions, Acceptor acceptor);
    static Drft::ErrorStatus searchProjectPaths(DrDbDatabase* database, std::string& found, const char* fileName,
                                                Acceptor acceptor);
};
