// The custom definition's record in drawings (DWG), in the exchange text (DXF) and in the
// host's filers in memory: a part shaped like the host's own definition record, then the
// band file names, the colour-map records and the band group names. Copies and paging
// carry the bands themselves by address, undo the bands' own undo.
//
// Counts, texts and chunks come from files: every list is read item by item up to its
// count (a count a stream cannot hold ends at the stream's end), nothing is allocated from
// a count alone, and a DWG record is read whole before any of it is used, so that a record
// cut short changes nothing and keeps nothing it read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/definition_record_p.h"
#include "enabler/override/file_names_p.h"
#include "host/drdb/database.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "imaging/core/values/exceptions.h"

namespace {

// The record written, and the newest ones read.
constexpr std::int32_t kCustomDefClassVersion = 0;
constexpr std::int32_t kNewestDwgClassVersion = 2;
constexpr std::int32_t kNewestDxfClassVersion = 0;
constexpr std::int32_t kCustomVersion = 0;
// The in-memory block's marker words of copies and paging.
constexpr std::uint16_t kBlockMarker = 42;
// The bytes of a colour-map record that are filed; the name goes as a text of its own.
constexpr std::size_t kRecordBytes = 48;

using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

using enabler::FilerText;

void putInt32(std::uint8_t* at, std::int32_t value)
{
    const auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(bits >> (8 * i));
}

std::int32_t takeInt32(const std::uint8_t* at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(at[i]) << (8 * i);
    return std::int32_t(bits);
}

// The filed bytes of a record, field by field, little-endian, whatever the machine's
// layout of the structure.
void packRecord(const Record& record, std::uint8_t (&bytes)[kRecordBytes])
{
    putInt32(bytes + 0, record.type);
    putInt32(bytes + 4, record.id);
    putInt32(bytes + 8, record.bandCount);
    for (int i = 0; i < 4; ++i)
        putInt32(bytes + 12 + 4 * i, record.reserved1[i]);
    for (int i = 0; i < 3; ++i)
        bytes[28 + i] = record.channelFlags[i];
    bytes[31] = record.reserved2;
    for (int i = 0; i < 3; ++i)
        putInt32(bytes + 32 + 4 * i, record.bandIndex[i]);
    putInt32(bytes + 44, record.reserved3);
}

// A record of filed bytes and its name; a name longer than the field keeps what fits and
// its terminating zero.
Record unpackRecord(const std::uint8_t (&bytes)[kRecordBytes], const std::string& name)
{
    Record record;
    record.type = takeInt32(bytes + 0);
    record.id = takeInt32(bytes + 4);
    record.bandCount = takeInt32(bytes + 8);
    for (int i = 0; i < 4; ++i)
        record.reserved1[i] = takeInt32(bytes + 12 + 4 * i);
    for (int i = 0; i < 3; ++i)
        record.channelFlags[i] = bytes[28 + i];
    record.reserved2 = bytes[31];
    for (int i = 0; i < 3; ++i)
        record.bandIndex[i] = takeInt32(bytes + 32 + 4 * i);
    record.reserved3 = takeInt32(bytes + 44);
    const std::size_t length = std::min(name.size(), sizeof record.name - 1);
    std::memcpy(record.name, name.data(), length);
    record.name[length] = '\0';
    return record;
}

// The drive and folder of a name, with its last separator; empty for a bare name.
std::string folderOf(const std::string& name)
{
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

bool carriesBands(DrDb::FilerType type) { return type == DrDb::kCopyFiler || type == DrDb::kPageFiler; }

// A count read from a file, as the number of items to try: negative ones ask for none.
std::int64_t itemsToRead(std::int32_t count) { return count > 0 ? count : 0; }

}  // namespace

void VexiCustomRasterImageDefImp::replaceBands(std::unique_ptr<ImageComponentArray> bands)
{
    for (CachedColorMapImp& cached : colorMapImps_)
        releaseColormapImp(cached);
    colorMapImps_.setLogicalLength(0);
    bands_ = std::move(bands);
}

struct VexiCustomRasterImageDefImp::InMemoryRecord {
    // Copies and paging.
    bool opened = false;
    std::unique_ptr<ImageComponentArray> bands;
    // All three.
    bool modified = false;
};

Drft::ErrorStatus VexiCustomRasterImageDefImp::dwgOutFields(DrDbDwgFiler* filer) const
{
    self()->assertReadEnabled();
    const DrDb::FilerType type = filer->filerType();
    filer->writeInt32(kCustomDefClassVersion);
    Drft::ErrorStatus inMemory = Drft::eOk;
    if (type != DrDb::kFileFiler)
        inMemory = subDwgOutFields(filer);
    // Shaped like the host's record, with a unit size and loaded: the size and the state
    // come from the band files that the custom part names.
    enabler::HostDefinitionFields fields;
    fields.size = DrGeVector2d(1.0, 1.0);
    fields.source = enabler::textOf(self()->sourceFileName());
    if (type == DrDb::kUndoFiler)
        fields.active = enabler::textOf(self()->activeFileName());
    fields.loaded = true;
    fields.units = std::int8_t(self()->resolutionUnits());
    fields.resolution = self()->resolutionMMPerPixel();
    fields.owner = self()->ownerId();
    enabler::writeHostDefinitionFields(filer, self(), fields);
    if (inMemory != Drft::eOk)
        return inMemory;

    if (const Drft::ErrorStatus status = filer->writeInt32(kCustomVersion))
        return status;
    if (const Drft::ErrorStatus status = filer->writeInt32(fileNames_.length()))
        return status;
    for (const VexiRmCString& name : fileNames_)
        if (const Drft::ErrorStatus status =
                filer->writeString(drdbNameInFile(filer, self()->database(), name).c_str()))
            return status;
    if (const Drft::ErrorStatus status = filer->writeInt32(colorMaps_.length()))
        return status;
    for (const COLORMAPRECORD& record : colorMaps_) {
        std::uint8_t bytes[kRecordBytes];
        packRecord(record, bytes);
        if (const Drft::ErrorStatus status = filer->writeBytes(bytes, kRecordBytes))
            return status;
        // The name is text up to its zero, or the whole field when a caller left none.
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        if (const Drft::ErrorStatus status = filer->writeString(name.c_str()))
            return status;
    }
    if (const Drft::ErrorStatus status = filer->writeInt32(bandGroupCount_))
        return status;
    for (int group = 0; group < bandGroupCount_; ++group)
        if (const Drft::ErrorStatus status = filer->writeString(bandGroups_[group].name))
            return status;
    return filer->filerStatus();
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::subDwgOutFields(DrDbDwgFiler* filer) const
{
    auto* me = const_cast<VexiCustomRasterImageDefImp*>(this);
    const DrDb::FilerType type = filer->filerType();
    if (type == DrDb::kUndoFiler) {
        bands_->pushUndo();
        // Written as the reader takes it: a 32-bit word, then the flag.
        filer->writeUInt32(0);
        filer->writeBool(imageModified_ != 0);
        return filer->filerStatus();
    }
    if (!carriesBands(type))
        return filer->filerStatus();

    std::unique_ptr<ImageComponentArray> copy;
    const ImageComponentArray* written = nullptr;
    const bool handOver = type == DrDb::kPageFiler && isLoaded() && imageModified_ != 0;
    if (handOver) {
        bands_->purgeUndo();
        written = bands_.get();
    } else if (type == DrDb::kCopyFiler) {
        // A copy that cannot be made hands over no bands.
        try {
            Pixa::catchPixa([&] { copy = std::make_unique<ImageComponentArray>(*bands_); });
        } catch (const std::bad_alloc&) {
            copy.reset();
        }
        written = copy.get();
    }
    filer->writeBool(imageOpen_ != 0);
    filer->writeAddress(written);
    filer->writeUInt16(kBlockMarker);
    filer->writeUInt16(kBlockMarker);
    filer->writeBool(imageModified_ != 0);
    // The bands named are the reader's once the block stands; a failed write keeps them here.
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    if (handOver) {
        (void)me->bands_.release();
        me->replaceBands(std::make_unique<ImageComponentArray>());
    }
    (void)copy.release();
    return filer->filerStatus();
}

void VexiCustomRasterImageDefImp::readInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record) const
{
    const DrDb::FilerType type = filer->filerType();
    if (type == DrDb::kUndoFiler) {
        std::uint32_t unused = 0;
        filer->readUInt32(&unused);
        filer->readBool(&record.modified);
        return;
    }
    if (!carriesBands(type))
        return;
    void* bands = nullptr;
    std::uint16_t marker = 0;
    filer->readBool(&record.opened);
    // The bands are the reader's as soon as their address is read, so that a block cut
    // short further on lets them go.
    if (filer->readAddress(&bands) == Drft::eOk)
        record.bands.reset(static_cast<ImageComponentArray*>(bands));
    filer->readUInt16(&marker);
    filer->readUInt16(&marker);
    filer->readBool(&record.modified);
}

void VexiCustomRasterImageDefImp::applyInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record)
{
    const DrDb::FilerType type = filer->filerType();
    if (carriesBands(type)) {
        imageOpen_ = record.opened ? 1 : 0;
        // A block without bands leaves an empty set, never none.
        if (record.bands)
            replaceBands(std::move(record.bands));
        imageModified_ = record.modified ? 1 : 0;
        return;
    }
    if (type != DrDb::kUndoFiler)
        return;
    imageModified_ = record.modified ? 1 : 0;
    if (!bands_->popUndo())
        self()->setImageModified(0);
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::subDwgInFields(DrDbDwgFiler* filer)
{
    InMemoryRecord record;
    readInMemoryRecord(filer, record);
    if (filer->filerStatus() == Drft::eOk)
        applyInMemoryRecord(filer, record);
    return filer->filerStatus();
}

void VexiCustomRasterImageDefImp::applyFiledNames(const DrArray<VexiRmCString>& asRead, bool keepBands)
{
    if (keepBands)
        return;
    const std::string firstAsRead = asRead.isEmpty() ? std::string() : std::string(asRead[0]);
    loaded_ = 0;
    DrArray<VexiRmCString> resolved = asRead;
    const bool multispectral = asRead.length() > 1;
    if (!asRead.isEmpty() && resolveFileNames(resolved)) {
        setFileNames(resolved);
        nameFiledSource(firstAsRead, std::string(resolved[0]), true, multispectral);
        return;
    }
    // Not found: the names as stored, no bands.
    setFileNames(DrArray<VexiRmCString>());
    replaceBands(std::make_unique<ImageComponentArray>());
    fileNames_ = asRead;
    nameFiledSource(firstAsRead, std::string(), false, multispectral);
}

void VexiCustomRasterImageDefImp::nameFiledSource(const std::string& firstAsRead, const std::string& firstInUse,
                                                  bool found, bool multispectral)
{
    if (multispectral && !found)
        referenceName_ = dictionaryName();
    const std::string reference(referenceName_);
    sourceFileName_ = multispectral ? folderOf(firstAsRead) + reference : firstAsRead;
    // The file in use is named as this system names it, whatever separators the drawing
    // kept: the name that a user is shown and that finds the file.
    const std::string inUse = multispectral ? folderOf(firstInUse) + reference : firstInUse;
    if (!found)
        activeFileName_.clear();
    else
        activeFileName_ = enabler::isUrl(inUse) ? inUse : enabler::localPathOf(inUse.c_str());
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::dwgInFields(DrDbDwgFiler* filer)
{
    self()->assertWriteEnabled();
    const DrDb::FilerType type = filer->filerType();
    std::int32_t version = 0;
    if (filer->readInt32(&version) != Drft::eOk)
        return filer->filerStatus();
    if (version > kNewestDwgClassVersion)
        return Drft::eLaterVersion;

    InMemoryRecord block;
    if (type != DrDb::kFileFiler)
        readInMemoryRecord(filer, block);
    enabler::HostDefinitionFields fields;
    // The custom part follows the owner, so a purge record's is read too; only a wblock
    // clone takes it.
    if (enabler::readHostDefinitionFields(filer, fields, true) != Drft::eOk)
        return filer->filerStatus();

    std::int32_t customVersion = 0;
    if (filer->readInt32(&customVersion) != Drft::eOk)
        return filer->filerStatus();
    if (customVersion > kCustomVersion)
        return Drft::eLaterVersion;
    std::int32_t count = 0;
    DrArray<VexiRmCString> names;
    filer->readInt32(&count);
    for (std::int64_t i = 0; i < itemsToRead(count) && filer->filerStatus() == Drft::eOk; ++i) {
        FilerText name;
        if (filer->readString(&name.text) == Drft::eOk)
            names.append(VexiRmCString(name.value().c_str()));
    }
    std::vector<COLORMAPRECORD> records;
    filer->readInt32(&count);
    for (std::int64_t i = 0; i < itemsToRead(count) && filer->filerStatus() == Drft::eOk; ++i) {
        std::uint8_t bytes[kRecordBytes] = {};
        FilerText name;
        if (filer->readBytes(bytes, kRecordBytes) == Drft::eOk && filer->readString(&name.text) == Drft::eOk)
            records.push_back(unpackRecord(bytes, name.value()));
    }
    std::vector<std::string> groupNames;
    filer->readInt32(&count);
    for (std::int64_t i = 0; i < itemsToRead(count) && filer->filerStatus() == Drft::eOk; ++i) {
        FilerText name;
        if (filer->readString(&name.text) == Drft::eOk)
            groupNames.push_back(name.value());
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();

    if (type == DrDb::kWblockCloneFiler)
        self()->setOwnerId(fields.owner);

    // Undo gives back the bands' own earlier images: bands of the same files stay, to be
    // popped, where loading them again would drop their undo. Bands carried by address are
    // what the copy or the paged object held, and take the place of those loaded.
    bool sameNames = names.length() == fileNames_.length();
    for (int i = 0; sameNames && i < names.length(); ++i)
        sameNames = std::string(names[i]) == std::string(fileNames_[i]);
    applyFiledNames(names, type == DrDb::kUndoFiler && sameNames && bands_->count() > 0);
    // After the names: loading a single file sets the file's own units and resolution,
    // which would take the place of those the record keeps.
    self()->setResolutionUnits(DrDbRasterImageDef::Units(fields.units));
    self()->setResolutionMMPerPixel(fields.resolution);
    if (type != DrDb::kFileFiler)
        applyInMemoryRecord(filer, block);

    if (type == DrDb::kUndoFiler)
        for (const COLORMAPRECORD& record : colorMaps_)
            if (record.type == ColorMapImp::kPalette)
                colorMapReactor_->detachFrom(findCMap(record.name));
    colorMaps_.setLogicalLength(0);
    for (COLORMAPRECORD& record : records) {
        colorMaps_.append(record);
        if (type == DrDb::kUndoFiler)
            setColorMap(record);
    }

    // Groups come from loading the bands; a record's names beyond them have no group.
    if (bandGroupCount_ == 0 && !groupNames.empty()) {
        bandGroups_ = new (std::nothrow) BANDGROUP[groupNames.size()];
        if (!bandGroups_)
            return Drft::eOutOfMemory;
        bandGroupCount_ = std::int32_t(groupNames.size());
    }
    for (int group = 0; group < bandGroupCount_ && std::size_t(group) < groupNames.size(); ++group)
        bandGroups_[group].name = groupNames[std::size_t(group)].c_str();

    if (bands_->count() > 0)
        loaded_ = 1;
    return filer->filerStatus();
}

Drft::ErrorStatus VexiCustomRasterImageDefImp::dxfOutFields(DrDbDxfFiler* filer) const
{
    self()->assertReadEnabled();
    filer->writeString(100, self()->isA()->name());
    filer->writeInt32(90, kCustomDefClassVersion);
    filer->writeString(1, drdbNameInFile(filer, self()->database(), self()->sourceFileName()).c_str());
    filer->writePoint2d(10, DrGePoint2d(1.0, 1.0));
    const DrGeVector2d resolution = self()->resolutionMMPerPixel();
    filer->writePoint2d(11, DrGePoint2d(resolution.x, resolution.y));
    filer->writeBool(280, true);
    filer->writeInt8(281, std::int8_t(self()->resolutionUnits()));

    if (const Drft::ErrorStatus status = filer->writeInt32(90, kCustomVersion))
        return status;
    if (const Drft::ErrorStatus status = filer->writeInt32(90, fileNames_.length()))
        return status;
    for (const VexiRmCString& name : fileNames_)
        if (const Drft::ErrorStatus status =
                filer->writeString(1, drdbNameInFile(filer, self()->database(), name).c_str()))
            return status;
    if (const Drft::ErrorStatus status = filer->writeInt32(90, colorMaps_.length()))
        return status;
    for (const COLORMAPRECORD& record : colorMaps_) {
        std::uint8_t bytes[kRecordBytes];
        packRecord(record, bytes);
        if (const Drft::ErrorStatus status = filer->writeBinaryChunk(310, bytes, kRecordBytes))
            return status;
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        if (const Drft::ErrorStatus status = filer->writeString(1, name.c_str()))
            return status;
    }
    if (const Drft::ErrorStatus status = filer->writeInt32(90, bandGroupCount_))
        return status;
    for (int group = 0; group < bandGroupCount_; ++group)
        if (const Drft::ErrorStatus status = filer->writeString(1, bandGroups_[group].name))
            return status;
    return filer->filerStatus();
}

namespace {

// The custom part's items are taken in order whatever their group codes, but each by the
// kind of value it must carry: an item of another kind fails the read as a damaged one.
Drft::ErrorStatus readInteger(DrDbDxfFiler* filer, std::int32_t& value)
{
    resbuf item{};
    if (const Drft::ErrorStatus status = filer->readItem(&item))
        return status;
    switch (drdbDxfValueType(item.restype)) {
    // Counts and versions are 16-bit values, whatever width the item had.
    case RTLONG: value = std::int16_t(item.resval.rlong & 0xffff); return Drft::eOk;
    case RTSHORT:
    case kDxfValueBool: value = item.resval.rint; return Drft::eOk;
    default: return filer->setError(Drft::eFilerError, "group %d holds no integer", int(item.restype));
    }
}

Drft::ErrorStatus readText(DrDbDxfFiler* filer, std::string& text)
{
    resbuf item{};
    if (const Drft::ErrorStatus status = filer->readItem(&item))
        return status;
    if (drdbDxfValueType(item.restype) != RTSTR)
        return filer->setError(Drft::eFilerError, "group %d holds no text", int(item.restype));
    text = item.resval.rstring ? item.resval.rstring : "";
    return Drft::eOk;
}

// A chunk shorter than a record leaves the rest of the record's bytes 0; a longer one gives
// its first bytes.
Drft::ErrorStatus readRecordBytes(DrDbDxfFiler* filer, std::uint8_t (&bytes)[kRecordBytes])
{
    resbuf item{};
    if (const Drft::ErrorStatus status = filer->readItem(&item))
        return status;
    if (drdbDxfValueType(item.restype) != kResbufBinaryChunk)
        return filer->setError(Drft::eFilerError, "group %d holds no chunk", int(item.restype));
    std::memset(bytes, 0, kRecordBytes);
    const std::size_t length = std::min<std::size_t>(std::uint16_t(item.resval.rbinary.clen), kRecordBytes);
    if (item.resval.rbinary.buf && length > 0)
        std::memcpy(bytes, item.resval.rbinary.buf, length);
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus VexiCustomRasterImageDefImp::dxfInFields(DrDbDxfFiler* filer)
{
    self()->assertWriteEnabled();
    if (!filer->atSubclassData(self()->isA()->name()))
        return filer->filerStatus();

    // The units and resolution are set again once the names have loaded the bands, which
    // set a single file's own.
    bool haveResolution = false, haveUnits = false;
    DrGeVector2d resolution;
    DrDbRasterImageDef::Units units = DrDbRasterImageDef::kNone;
    auto applyResolution = [&] {
        if (haveUnits)
            self()->setResolutionUnits(units);
        if (haveResolution)
            self()->setResolutionMMPerPixel(resolution);
    };
    for (bool more = true; more;) {
        resbuf item{};
        if (const Drft::ErrorStatus status = filer->readItem(&item))
            return status;
        switch (item.restype) {
        case 90:
            if (std::int16_t(item.resval.rlong & 0xffff) > kNewestDxfClassVersion)
                return Drft::eLaterVersion;
            break;
        case 1:
        case 10:
        case 280: break;
        case 11:
            resolution = DrGeVector2d(item.resval.rpoint[0], item.resval.rpoint[1]);
            haveResolution = true;
            self()->setResolutionMMPerPixel(resolution);
            break;
        case 281:
            units = DrDbRasterImageDef::Units(std::int8_t(item.resval.rint));
            haveUnits = true;
            self()->setResolutionUnits(units);
            more = false;
            break;
        default:
            filer->pushBackItem();
            more = false;
            break;
        }
    }

    std::int32_t value = 0;
    if (const Drft::ErrorStatus status = readInteger(filer, value))
        return status;
    if (value > kCustomVersion)
        return Drft::eLaterVersion;
    if (const Drft::ErrorStatus status = readInteger(filer, value))
        return status;
    DrArray<VexiRmCString> names;
    for (std::int32_t i = 0; i < value; ++i) {
        std::string name;
        if (const Drft::ErrorStatus status = readText(filer, name))
            return status;
        names.append(VexiRmCString(name.c_str()));
    }
    setFileNames(names);
    // Named as a drawing names them once read, so that the source written is the one a
    // drawing read back makes of the same names.
    const std::string first = names.isEmpty() ? std::string() : std::string(names[0]);
    nameFiledSource(first, first, bands_->count() > 0, names.length() > 1);
    applyResolution();

    if (const Drft::ErrorStatus status = readInteger(filer, value))
        return status;
    colorMaps_.setLogicalLength(0);
    for (std::int32_t i = 0; i < value; ++i) {
        std::uint8_t bytes[kRecordBytes];
        std::string name;
        if (const Drft::ErrorStatus status = readRecordBytes(filer, bytes))
            return status;
        if (const Drft::ErrorStatus status = readText(filer, name))
            return status;
        colorMaps_.append(unpackRecord(bytes, name));
    }

    // Names go into the groups that loading the bands made; further ones have none.
    if (const Drft::ErrorStatus status = readInteger(filer, value))
        return status;
    for (std::int32_t i = 0; i < value; ++i) {
        std::string name;
        if (const Drft::ErrorStatus status = readText(filer, name))
            return status;
        if (i < bandGroupCount_)
            bandGroups_[i].name = name.c_str();
    }
    if (bands_->count() > 0)
        loaded_ = 1;
    return filer->filerStatus();
}
