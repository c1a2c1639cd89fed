// .plx exchange text: whatever the text, a read either fails and leaves nothing, or gives a
// drawing whose text, read again, is written the same, and whose objects (proxies' items
// included) clone into other drawings wholly or not at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drawing_fuzz_p.h"

namespace {

std::string written(DrDbDatabase* db)
{
    std::string text;
    if (Drft::ErrorStatus status = drdbWriteDrawingText(db, text))
        fuzzdrawing::fail("a drawing read does not write: %d", int(status));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdrawing::writeSeedIfAsked("PLX_FUZZ_SEED", written);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    DrDbDatabase* db = nullptr;
    if (drdbReadDrawingText(reinterpret_cast<const char*>(data), size, db) != Drft::eOk) {
        if (db)
            fuzzdrawing::fail("a failed read handed a drawing out");
        return 0;
    }
    // Text the reader took may still hold what no writer puts (spaces before a code, a
    // carriage return): the text written from it is the fixed point.
    const std::string first = written(db);
    fuzzdrawing::cloneEverywhere(db, written);
    delete db;
    DrDbDatabase* again = nullptr;
    if (drdbReadDrawingText(first.data(), first.size(), again) != Drft::eOk)
        fuzzdrawing::fail("what was written does not read");
    if (written(again) != first)
        fuzzdrawing::fail("what was written reads into another %s", "text");
    delete again;
    return 0;
}
