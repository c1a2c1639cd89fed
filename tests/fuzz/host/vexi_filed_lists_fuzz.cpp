// What the module's filing reads from a drawing: lists with their stored counts, segments,
// curves of each kind, text and attribute entities. Whatever the bytes, a read ends at the
// first failed item with the filer's status, sizes nothing from a count, and what it read
// files back to the same bytes it consumed.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/filer.h"
#include "host/drdb/text.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The bytes the reader consumed must be what writing its result gives.
template <class Read, class Write>
void readAndRefile(const std::vector<std::uint8_t>& bytes, Read read, Write write)
{
    DrDbDwgMemoryFiler in(DrDb::kFileFiler);
    in.setBytes(bytes);
    if (!read(in) || in.filerStatus() != Drft::eOk)
        return;
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    write(out);
    const std::vector<std::uint8_t>& again = out.bytes();
    if (again.size() > bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
        std::abort();
}

template <class T>
void list(const std::vector<std::uint8_t>& bytes)
{
    DrArray<T> values;
    readAndRefile(
        bytes, [&](DrDbDwgFiler& f) { Vexi::dwgReadItem(&f, values); return true; },
        [&](DrDbDwgFiler& f) { Vexi::dwgWriteItem(&f, values); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 12) {
    case 0: list<double>(bytes); break;
    case 1: list<DrGePoint2d>(bytes); break;
    case 2: list<DrGeVector2d>(bytes); break;
    case 3: list<DrGePoint3d>(bytes); break;
    case 4: {
        DrArray<int> values;
        readAndRefile(
            bytes, [&](DrDbDwgFiler& f) { Vexi::dwgReadInt16Array(&f, values); return true; },
            [&](DrDbDwgFiler& f) { Vexi::dwgWriteInt16Array(&f, values); });
        break;
    }
    case 5:
    case 6: {
        DrArray<DrDbObjectId> ids;
        const bool hard = data[0] % 12 == 5;
        readAndRefile(
            bytes,
            [&](DrDbDwgFiler& f) {
                hard ? Vexi::dwgReadHardPointers(&f, ids, 0) : Vexi::dwgReadSoftPointers(&f, ids, 0);
                return true;
            },
            [&](DrDbDwgFiler& f) { hard ? Vexi::dwgWriteHardPointers(&f, ids) : Vexi::dwgWriteSoftPointers(&f, ids); });
        // Without the null ids the list can only be shorter.
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        in.setBytes(bytes);
        DrArray<DrDbObjectId> kept;
        hard ? Vexi::dwgReadHardPointers(&in, kept, 1) : Vexi::dwgReadSoftPointers(&in, kept, 1);
        if (kept.length() > ids.length())
            std::abort();
        break;
    }
    case 7: {
        // A segment keeps its start and the way to its end, so only the start files back
        // to the bit.
        DrGeLineSeg3d segment;
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        in.setBytes(bytes);
        Vexi::dwgReadLineSeg3d(&in, segment);
        if (in.filerStatus() == Drft::eOk) {
            DrDbDwgMemoryFiler start(DrDb::kFileFiler);
            start.writePoint3d(segment.startPoint());
            if (!std::equal(start.bytes().begin(), start.bytes().end(), bytes.begin()))
                std::abort();
        }
        break;
    }
    case 8: {
        // Into a curve of another kind, to reach the replacement.
        std::unique_ptr<DrGeCurve2d> curve(new DrGeCircArc2d(DrGePoint2d(0, 0), 1.0));
        DrGeCurve2d* held = curve.release();
        readAndRefile(
            bytes, [&](DrDbDwgFiler& f) { return Vexi::dwgReadCurve2d(&f, held) == Drft::eOk; },
            [&](DrDbDwgFiler& f) { Vexi::dwgWriteCurve2d(&f, held); });
        delete held;
        break;
    }
    case 9: {
        DrGeCurve3d* held = new DrGeLineSeg3d(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
        readAndRefile(
            bytes, [&](DrDbDwgFiler& f) { return Vexi::dwgReadCurve3d(&f, held) == Drft::eOk; },
            [&](DrDbDwgFiler& f) { Vexi::dwgWriteCurve3d(&f, held); });
        delete held;
        break;
    }
    case 10: {
        // Values the entity refuses keep their earlier ones: only that nothing breaks.
        DrDbText text;
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        in.setBytes(bytes);
        Vexi::dwgReadEntity(&in, &text);
        break;
    }
    default: {
        DrDbAttribute attribute;
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        in.setBytes(bytes);
        Vexi::dwgReadEntity(&in, &attribute);
        VexiRmCString item;
        Vexi::dwgReadItem(&in, item);
        int flag = 0;
        Vexi::dwgReadItem(&in, flag);
        break;
    }
    }
    return 0;
}
