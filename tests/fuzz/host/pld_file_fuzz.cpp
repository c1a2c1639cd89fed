// .pld drawing files: whatever the bytes, a read either fails and leaves nothing, or gives
// a drawing whose file, read again, is written byte for byte the same, and whose objects
// (proxies' data included) clone into other drawings, inserted, written out or bound,
// either wholly, leaving a drawing that writes, or not at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drawing_fuzz_p.h"

namespace {

std::string written(DrDbDatabase* db)
{
    std::vector<std::uint8_t> bytes;
    if (Drft::ErrorStatus status = drdbWriteDrawing(db, db->originalFileVersion(), bytes))
        fuzzdrawing::fail("a drawing read does not write: %d", int(status));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdrawing::writeSeedIfAsked("PLD_FUZZ_SEED", written);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    DrDbDatabase* db = nullptr;
    if (drdbReadDrawing(data, size, db) != Drft::eOk) {
        if (db)
            fuzzdrawing::fail("a failed read handed a drawing out");
        return 0;
    }
    const std::string first = written(db);
    fuzzdrawing::cloneEverywhere(db, written);
    delete db;
    DrDbDatabase* again = nullptr;
    if (drdbReadDrawing(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), again) != Drft::eOk)
        fuzzdrawing::fail("what was written does not read");
    if (written(again) != first)
        fuzzdrawing::fail("what was written reads into another %s", "file");
    delete again;
    return 0;
}
