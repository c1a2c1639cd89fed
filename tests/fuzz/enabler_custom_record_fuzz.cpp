// The record of a custom image definition, read from whatever a drawing file, a purge or a
// wblock record, or the exchange text holds. A read either fails with the filer's status
// and leaves the definition as it was, or succeeds with its colour-map names terminated
// within their field and its groups no more than those that exist; what it then holds goes
// to a drawing file and comes back the same.
//
// Input: a byte choosing the record (0 drawing file, 1 purge, 2 wblock, 3 exchange text),
// then the record: a drawing filer's items as they are, or exchange groups, each a byte
// choosing the group code, then its value (texts and chunks a length byte and the bytes,
// integers four bytes, points two doubles). Filers in memory carrying addresses are not
// read: their addresses never come from outside.
#include <cstdint>
#include <cstring>
#include <vector>

#include "enabler/custom/custom_def_imp.h"
#include "enabler_record_fuzz_p.h"

namespace {

using fuzzrecord::fail;
using fuzzrecord::Input;

constexpr DrDb::FilerType kTypes[] = {DrDb::kFileFiler, DrDb::kPurgeFiler, DrDb::kWblockCloneFiler};
constexpr short kGroups[] = {90, 1, 10, 11, 280, 281, 310, 70, 100};

VexiCustomRasterImageDefImp* customOf(DrDbRasterImageDef& definition)
{
    auto* custom = static_cast<VexiCustomRasterImageDefImp*>(
        VexiDbRasterImageDefImpConstructor(&definition, nullptr, definition.imageImp()));
    if (!custom)
        fail("no custom implementation");
    return custom;
}

std::vector<std::uint8_t> fileRecordOf(const VexiCustomRasterImageDefImp* custom)
{
    DrDbDwgMemoryFiler file(DrDb::kFileFiler);
    if (custom->dwgOutFields(&file) != Drft::eOk)
        fail("a definition read does not write");
    return file.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzrecord::startEnabler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 4;
    Input record{data + 1, size - 1};
    DrDbRasterImageDef definition;
    VexiCustomRasterImageDefImp* custom = customOf(definition);
    const std::vector<std::uint8_t> before = fileRecordOf(custom);
    Drft::ErrorStatus status;
    if (kind == 3) {
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler);
        DrDbDxfMemoryFiler::Item marker{100, RTSTR, {}, 0, definition.isA()->name()};
        filer.appendItem(marker);
        fuzzrecord::appendGroups(filer, record, kGroups);
        status = custom->dxfInFields(&filer);
    } else {
        DrDbDwgMemoryFiler filer(kTypes[kind]);
        filer.setBytes(std::vector<std::uint8_t>(record.data, record.data + record.size));
        status = custom->dwgInFields(&filer);
        if (status != Drft::eOk && fileRecordOf(custom) != before)
            fail("a drawing record that did not read changed the definition");
    }
    for (int i = 0; i < custom->numColorMaps(); ++i) {
        const VexiDbRasterImageDefImp::COLORMAPRECORD r = custom->getColorMapAt(i);
        if (!std::memchr(r.name, 0, sizeof r.name))
            fail("a colour-map name without its zero");
    }
    DrArray<VexiRmCString> groups;
    custom->getBandGroupNames(groups);
    if (groups.length() != custom->numBandGroups())
        fail("group names beside groups that do not exist");
    if (status != Drft::eOk)
        return 0;

    const std::vector<std::uint8_t> written = fileRecordOf(custom);
    DrDbDwgMemoryFiler file(DrDb::kFileFiler);
    file.setBytes(written);
    DrDbRasterImageDef copy;
    VexiCustomRasterImageDefImp* again = customOf(copy);
    if (again->dwgInFields(&file) != Drft::eOk || !file.atEnd())
        fail("what a definition wrote does not read back");
    if (fileRecordOf(again) != written)
        fail("a definition read back writes otherwise");
    hosttest::clearCommandLine();
    return 0;
}
