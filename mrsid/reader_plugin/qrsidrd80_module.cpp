// The two C functions the raster engine binds by name.
#include "mrsid/reader_plugin/sid_file_reader.h"

#include <new>

#define QRSIDRD80_API extern "C" __attribute__((visibility("default")))

QRSIDRD80_API const char* moduleIdentify(std::int32_t index)
{
    switch (index) {
    case 0: return "QR Image File Service";
    case 1: return "QR Image File Reader";
    default: return nullptr;
    }
}

QRSIDRD80_API QrFileAnalyzer* newQrFileAnalyzer()
{
    return new (std::nothrow) SidFileAnalyzer;
}

