#pragma once
// A file-access reactor for tests: it logs every notification by name, and can refuse an
// open or hand back another path for it.
#include <string>
#include <vector>

#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image_def.h"

class FileAccess : public DrDbRasterImageDefFileAccessReactor {
public:
    std::vector<std::string> heard;
    int refuseOpen = 0;
    std::string replacement;
    void onAttach(const DrDbRasterImageDef*, const char*) override { heard.push_back("attach"); }
    void onDetach(const DrDbRasterImageDef*, const char*) override { heard.push_back("detach"); }
    int onOpen(const DrDbRasterImageDef*, const char*, const char*, int& replace, char*& path) override
    {
        heard.push_back("open");
        if (!replacement.empty()) {
            replace = 1;
            path = drutNewString(replacement.c_str());
        }
        return refuseOpen;
    }
    void onClose(const DrDbRasterImageDef*, const char*) override { heard.push_back("close"); }
    int onPathChange(const DrDbRasterImageDef*, const char*, const char*, int&, char*&) override
    {
        heard.push_back("pathChange");
        return 0;
    }
};
