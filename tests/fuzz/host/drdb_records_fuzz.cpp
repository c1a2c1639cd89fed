// Records of the drawing's symbol tables, multiline styles and the common entity data as a
// drawing file carries them: whatever the bytes, a read either fails with the filer's status
// or gives an object that files back to the record it writes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/entity.h"
#include "host/drdb/filer.h"
#include "host/drdb/table_records.h"

namespace {

std::unique_ptr<DrDbObject> make(std::uint8_t kind)
{
    switch (kind % 8) {
    case 0: return std::make_unique<DrDbDimStyleTableRecord>();
    case 1: return std::make_unique<DrDbRegAppTableRecord>();
    case 2: return std::make_unique<DrDbUCSTableRecord>();
    case 3: return std::make_unique<DrDbViewTableRecord>();
    case 4: return std::make_unique<DrDbViewportTableRecord>();
    case 5: return std::make_unique<DrDbMlineStyle>();
    case 6: return std::make_unique<DrDbLine>();
    default: return std::make_unique<DrDbBlockReference>();
    }
}

std::vector<std::uint8_t> written(const DrDbObject& object)
{
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    if (object.dwgOutFields(&out) != Drft::eOk)
        std::abort();
    return out.bytes();
}

// The record to read: the bytes as they come (second byte even), or the record a new
// object of the kind writes, changed at (offset, value) pairs, and cut where an odd byte
// is left over, so that the reads reach past the common data.
std::vector<std::uint8_t> record(const std::uint8_t* data, size_t size)
{
    if (size < 2 || data[1] % 2 == 0)
        return {data + std::min<size_t>(size, 2), data + size};
    std::vector<std::uint8_t> bytes = written(*make(data[0]));
    size_t at = 2;
    for (; at + 1 < size && !bytes.empty(); at += 2)
        bytes[data[at] % bytes.size()] = data[at + 1];
    if (at < size && !bytes.empty())
        bytes.resize(data[at] % bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<DrDbObject> object = make(data[0]);
    DrDbDwgMemoryFiler in(DrDb::kFileFiler);
    in.setBytes(record(data, size));
    if (object->dwgInFields(&in) != Drft::eOk)
        return 0;
    const std::vector<std::uint8_t> first = written(*object);
    std::unique_ptr<DrDbObject> again = make(data[0]);
    DrDbDwgMemoryFiler reread(DrDb::kFileFiler);
    reread.setBytes(first);
    if (again->dwgInFields(&reread) != Drft::eOk || written(*again) != first)
        std::abort();
    return 0;
}
