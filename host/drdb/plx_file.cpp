// The .plx exchange text (laid out in drawing_file.h): each object writes its items to an
// exchange filer in memory, whose items become lines; reading gives each object a filer
// over its own items as soon as they are read, and refuses the text at its first fault.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "host/drdb/drawing_file_p.h"

namespace drdb {
namespace {

using Item = DrDbDxfMemoryFiler::Item;

constexpr const char* kPlxMagic = "PLNRDXF";
constexpr std::int32_t kPlxContainerVersion = 1;

// ---- writing --------------------------------------------------------------------------

void line(std::string& out, int code, const std::string& value)
{
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
}

std::string real(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string hex(std::uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%" PRIX64, value);
    return text;
}

// The lines of one item; 3 for what no line can hold (a line break in a text, code 0
// inside an object).
Drft::ErrorStatus writeItem(std::string& out, const DrDbDatabase* db, const Item& item)
{
    switch (item.type) {
    case RTSTR:
        if (item.text.find_first_of("\r\n") != std::string::npos)
            return Drft::eInvalidInput;
        line(out, item.code, item.text);
        break;
    case RTREAL:
    case RTANG:
    case RTORINT: line(out, item.code, real(item.values[0])); break;
    case RTPOINT:
    case RT3DPOINT:
        for (int axis = 0; axis < 3; ++axis)
            line(out, item.code + 10 * axis, real(item.values[axis]));
        break;
    case RTSHORT:
    case RTLONG:
    case kDxfValueBool: line(out, item.code, std::to_string(item.integer)); break;
    case RTENAME:
        line(out, item.code, hex(handleIn(db, DrDbObjectId(static_cast<std::uint32_t>(item.integer)))));
        break;
    case kResbufBinaryChunk: {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (unsigned char byte : item.text) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
        line(out, item.code, text);
        break;
    }
    default: return Drft::eInvalidInput;
    }
    return Drft::eOk;
}

Drft::ErrorStatus writeItems(std::string& out, const DrDbDatabase* db, const DrDbDxfMemoryFiler& filer)
{
    for (const Item& item : filer.items()) {
        if (item.code == 0)
            return Drft::eInvalidInput;
        if (Drft::ErrorStatus status = writeItem(out, db, item))
            return status;
    }
    return Drft::eOk;
}

// The filer an object writes itself to: each item becomes its lines in the text as it is
// written, none is kept.
class TextItems final : public DrDbDxfMemoryFiler {
public:
    TextItems(std::string& out, const DrDbDatabase* db, int version)
        : DrDbDxfMemoryFiler(DrDb::kFileFiler, version), out_(out), db_(db)
    {
    }

protected:
    Drft::ErrorStatus keep(Item item) override
    {
        return item.code == 0 ? Drft::eInvalidInput : drdb::writeItem(out_, db_, item);
    }

private:
    std::string& out_;
    const DrDbDatabase* db_;
};

// ---- reading --------------------------------------------------------------------------

// The lines of the text, two at a time, from memory or from a file a piece at a time: a
// line is held only while it is read.
class Lines {
public:
    Lines(const char* text, size_t size) : text_(text), size_(size) {}
    explicit Lines(InputFile& file) : file_(&file), piece_(kPiece) {}
    bool next(std::string& value)
    {
        value.clear();
        if (atEnd())
            return false;
        for (bool ended = false; !ended && (at_ < size_ || refill());) {
            const void* found = std::memchr(text_ + at_, '\n', size_ - at_);
            const size_t end = found ? size_t(static_cast<const char*>(found) - text_) : size_;
            value.append(text_ + at_, end - at_);
            at_ = found ? end + 1 : size_;
            ended = found != nullptr;
        }
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        // What no line written can hold is damage: a text must read back as it was.
        return value.find_first_of(std::string("\r\0", 2)) == std::string::npos;
    }
    bool atEnd() { return at_ >= size_ && !refill(); }
    // The file could not be read to its end.
    bool failed() const { return file_ && file_->failed(); }

private:
    static constexpr size_t kPiece = 65536;
    bool refill()
    {
        if (!file_)
            return false;
        size_ = file_->read(piece_.data(), piece_.size());
        text_ = piece_.data();
        at_ = 0;
        return size_ > 0;
    }

    const char* text_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
    InputFile* file_ = nullptr;
    std::vector<char> piece_;
};

bool parseInteger(const std::string& text, long low, long high, long& value)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    const char* begin = text.c_str() + start;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(begin, &end, 10);
    return errno == 0 && end != begin && *end == '\0' && value >= low && value <= high;
}

bool parseReal(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin && *end == '\0' && std::isfinite(value);
}

bool parseHex(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 16)
        return false;
    value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        value = value << 4 | std::uint64_t(digit);
    }
    return true;
}

bool parseChunk(const std::string& text, std::string& bytes)
{
    if (text.size() % 2 || text.size() / 2 > 32767)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        std::uint64_t byte = 0;
        if (!parseHex(text.substr(i, 2), byte))
            return false;
        bytes += char(byte);
    }
    return true;
}

// Reads the next item: its code line, value line, and for a point the two lines after.
// Ids become those of the drawing being read.
bool readItem(Lines& lines, DrDbDatabase* db, Item& item)
{
    std::string codeLine, value;
    long code = 0, number = 0;
    if (!lines.next(codeLine) || !lines.next(value) || !parseInteger(codeLine, -32768, 32767, code))
        return false;
    item = {short(code), drdbDxfValueType(int(code)), {}, 0, {}};
    std::uint64_t handle = 0;
    switch (item.type) {
    case RTSTR: item.text = std::move(value); return true;
    case RTREAL:
    case RTANG:
    case RTORINT: return parseReal(value, item.values[0]);
    case RTPOINT:
    case RT3DPOINT:
        if (!parseReal(value, item.values[0]))
            return false;
        for (int axis = 1; axis < 3; ++axis) {
            long axisCode = 0;
            if (!lines.next(codeLine) || !lines.next(value) || !parseInteger(codeLine, -32768, 32767, axisCode) ||
                axisCode != code + 10 * axis || !parseReal(value, item.values[axis]))
                return false;
        }
        return true;
    case RTSHORT:
        if (!parseInteger(value, -32768, 32767, number))
            return false;
        item.integer = std::int32_t(number);
        return true;
    case RTLONG:
        if (!parseInteger(value, INT32_MIN, INT32_MAX, number))
            return false;
        item.integer = std::int32_t(number);
        return true;
    case kDxfValueBool:
        if (!parseInteger(value, 0, 1, number))
            return false;
        item.integer = std::int32_t(number);
        return true;
    case RTENAME:
        if (!parseHex(value, handle))
            return false;
        item.integer = static_cast<std::int32_t>(idOfHandle(db, handle).serial());
        return true;
    case kResbufBinaryChunk: return parseChunk(value, item.text);
    default: return false;
    }
}

bool isMarker(const Item& item, const char* text) { return item.code == 0 && item.text == text; }

bool readClass(const std::vector<Item>& items, DrDbProxyObject::ClassRecord& record)
{
    static constexpr short kCodes[] = {1, 2, 3, 90, 91, 92};
    if (items.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (items[i].code != kCodes[i])
            return false;
    record = {items[0].text, items[1].text, items[2].text, items[3].integer, items[4].integer, items[5].integer};
    return !record.name.empty();
}

// The items of the text in their order. What lies between two markers (items of code 0)
// goes straight where it belongs, so that no more than one object's items are held.
class Items {
public:
    Items(Lines& lines, DrDbDatabase* db) : lines_(lines), db_(db) {}
    // The next item; false at the end of the text and, for good, after a line that reads
    // as no item.
    bool take(Item& item)
    {
        if (!peek())
            return false;
        item = std::move(next_);
        held_ = false;
        return true;
    }
    // The next item, left to be taken; null where take fails.
    const Item* peek()
    {
        if (!held_ && !damaged_ && !lines_.atEnd()) {
            damaged_ = !readItem(lines_, db_, next_);
            held_ = !damaged_;
        }
        return held_ ? &next_ : nullptr;
    }
    // Gives add the items up to the next marker, which stays to be taken; false for a
    // damaged line, an item past the limit or one that add refuses.
    template <typename Add>
    bool upToMarker(size_t limit, Add&& add)
    {
        for (size_t n = 0; peek(); ++n) {
            if (next_.code == 0)
                return true;
            held_ = false;
            if (n == limit || !add(std::move(next_)))
                return false;
        }
        return !damaged_;
    }
    // Passes over the items up to the next marker; false when the text has none.
    bool skipToMarker()
    {
        while (peek() && next_.code != 0)
            held_ = false;
        return atMarker();
    }
    bool atEnd() { return !held_ && !damaged_ && lines_.atEnd(); }
    bool atMarker() const { return held_ && next_.code == 0; }
    bool damaged() const { return damaged_; }

private:
    Lines& lines_;
    DrDbDatabase* db_;
    Item next_{};
    bool held_ = false;
    bool damaged_ = false;
};

// The exchange filer an object reads itself from: its items come from the text as it reads
// them, up to the next marker, so that however many there are, one is held at a time. The
// object takes what its class holds; what it leaves before the marker is more than any
// object of its class has, and the text is damaged.
class ObjectItems final : public DrDbDxfMemoryFiler {
public:
    ObjectItems(Items& items, int version) : DrDbDxfMemoryFiler(DrDb::kFileFiler, version), items_(items) {}
    Drft::ErrorStatus readItem(resbuf* out) override
    {
        if (filerStatus() != Drft::eOk)
            return filerStatus();
        if (Drft::ErrorStatus fault = takeFault(FaultSite::filerItem))
            return setError(fault, "an injected fault");
        if (!out || atEOF())
            return setError(Drft::eFilerError, "past the object's items");
        if (!pushedBack_)
            items_.take(item_);
        pushedBack_ = false;
        canPushBack_ = true;
        itemToResbuf(item_, text_, out);
        return Drft::eOk;
    }
    Drft::ErrorStatus pushBackItem() override
    {
        if (!canPushBack_)
            return Drft::eInvalidInput;
        pushedBack_ = true;
        canPushBack_ = false;
        return Drft::eOk;
    }
    bool atSubclassData(const char* className) override
    {
        if (filerStatus() != Drft::eOk || !className || atEOF() || next()->code != 100 || next()->text != className)
            return false;
        if (!pushedBack_)
            items_.take(item_);
        pushedBack_ = canPushBack_ = false;
        return true;
    }
    bool atEOF() override { return !next() || next()->code == 0; }

private:
    const Item* next() { return pushedBack_ ? &item_ : items_.peek(); }

    Items& items_;
    Item item_{};
    std::string text_;  // the text or chunk handed out by the last read
    bool pushedBack_ = false;
    bool canPushBack_ = false;
};

// Reads the header's items up to the next marker into the filer and rewinds it: its
// refusal of an item, or 90 for anything out of place. Text that ends before the marker is
// cut short: the header is not read from it.
Drft::ErrorStatus loadFiler(Items& items, size_t limit, DrDbDxfMemoryFiler& filer)
{
    Drft::ErrorStatus status = Drft::eOk;
    const auto add = [&](Item&& item) { return (status = filer.appendItem(std::move(item))) == Drft::eOk; };
    if (!items.upToMarker(limit, add) || !items.atMarker())
        return status == Drft::eOk ? Drft::eFilerError : status;
    filer.rewind();
    return Drft::eOk;
}

// Reads the text into the drawing as it comes: the container's start, the header, the
// classes, then each object, filed in as soon as its items are read. A handle is taken
// only below the seed, and once.
Drft::ErrorStatus readText(DrDbDatabase* db, Lines& lines, std::int32_t& fileVersion)
{
    Items items(lines, db);
    Item magic, container, version, seedItem, marker;
    std::uint64_t seed = 0;
    if (!items.take(magic) || !isMarker(magic, kPlxMagic) || !items.take(container) || container.code != 90 ||
        container.integer != kPlxContainerVersion || !items.take(version) || version.code != 90 ||
        version.integer < 1 || version.integer > 1000 || !items.take(seedItem) || seedItem.code != 5 ||
        !parseHex(seedItem.text, seed) || !items.take(marker) || !isMarker(marker, "HEADER"))
        return Drft::eFilerError;
    fileVersion = version.integer;
    StoreAccess::handseed(db) = std::max(StoreAccess::handseed(db), seed);

    // Two items a variable: its name and its value.
    DrDbDxfMemoryFiler header(DrDb::kFileFiler, fileVersion);
    if (Drft::ErrorStatus status = loadFiler(items, 2 * StoreAccess::header(db).size(), header))
        return status;
    if (Drft::ErrorStatus status = readHeader(db, &header))
        return status;
    if (!header.atEOF() || !items.take(marker) || !isMarker(marker, "CLASSES"))
        return Drft::eFilerError;

    // A name given twice is the later record's.
    std::map<std::string, DrDbProxyObject::ClassRecord> classes;
    while (items.take(marker) && isMarker(marker, "CLASS")) {
        std::vector<Item> fields;
        DrDbProxyObject::ClassRecord record;
        if (!items.upToMarker(6, [&](Item&& item) { return fields.push_back(std::move(item)), true; }) ||
            !readClass(fields, record))
            return Drft::eFilerError;
        classes[record.name] = std::move(record);
    }
    if (items.damaged() || !isMarker(marker, "OBJECTS"))
        return Drft::eFilerError;

    while (items.take(marker) && !isMarker(marker, "EOF")) {
        Item handleItem;
        std::uint64_t handle = 0;
        if (marker.code != 0 || marker.text.empty() || !items.take(handleItem) || handleItem.code != 5 ||
            !parseHex(handleItem.text, handle) || handle == 0 || handle >= seed)
            return Drft::eFilerError;
        // A handle given twice names an object read already: what the drawing holds tells,
        // with nothing kept beside it.
        if (const IdEntry* entry = idEntry(idOfHandle(db, handle)); !entry || entry->object)
            return Drft::eFilerError;
        if (Drft::ErrorStatus fault = takeFault(FaultSite::addObject))
            return fault;
        DrDbProxyObject::ClassRecord record{marker.text, {}, {}, 0, 0, 0};
        if (const auto known = classes.find(marker.text); known != classes.end())
            record = known->second;
        DrDbObject* made = makeObject(record);
        StoreAccess::attach(db, made, idOfHandle(db, handle), size_t(-1));
        ObjectItems filer(items, fileVersion);
        const Drft::ErrorStatus status = StoreAccess::fileIn(made, &filer);
        if (status == Drft::eOk && !filer.atEOF())
            return Drft::eFilerError;
        // An object the text cuts short fails as the text does, whatever the object made of it.
        if (status != Drft::eOk)
            return items.skipToMarker() ? status : Drft::eFilerError;
    }
    return !items.damaged() && isMarker(marker, "EOF") && items.atEnd() ? Drft::eOk : Drft::eFilerError;
}

Drft::ErrorStatus readDrawingText(DrDbDatabase* db, Lines& lines)
{
    std::int32_t version = 0;
    Drft::ErrorStatus status = Drft::eOutOfMemory;
    // What the text holds may be more than memory can: the read fails, the program goes on.
    try {
        status = readText(db, lines, version);
    } catch (const std::bad_alloc&) {
    }
    // A file cut short while it was read is not the drawing it held.
    if (lines.failed())
        status = Drft::eFileAccessRefused;
    if (status == Drft::eOk && !tablesOwnTheirRecords(db))
        status = Drft::eFilerError;
    if (status != Drft::eOk)
        return status;
    markMissingErased(db);
    db->setOriginalFileVersion(version);
    return Drft::eOk;
}

}  // namespace
}  // namespace drdb

Drft::ErrorStatus drdb::writeDrawingText(DrDbDatabase* db, const WritePieces& put)
{
    if (!db)
        return Drft::eNoDatabase;
    for (DrDbObjectId id : db->objectIds())
        pageInIfPaged(id);
    const int version = db->originalFileVersion();
    PieceByPiece<std::string> pieces(put);
    std::string& out = pieces.buffer();
    line(out, 0, kPlxMagic);
    line(out, 90, std::to_string(kPlxContainerVersion));
    line(out, 90, std::to_string(version));
    line(out, 5, hex(StoreAccess::handseed(db)));
    line(out, 0, "HEADER");
    DrDbDxfMemoryFiler header(DrDb::kFileFiler, version);
    if (Drft::ErrorStatus status = writeHeader(db, &header))
        return status;
    if (Drft::ErrorStatus status = writeItems(out, db, header))
        return status;

    // The classes come before the objects: a first pass finds them, so that each object's
    // items go straight to their place.
    line(out, 0, "CLASSES");
    std::vector<DrDbProxyObject::ClassRecord> written;
    for (const auto& object : StoreAccess::objects(db)) {
        if (!object || object->isErased())
            continue;
        const DrDbProxyObject::ClassRecord record = classRecordOf(object.get());
        for (const std::string* name : {&record.name, &record.dxfName, &record.appName})
            if (name->find_first_of("\r\n") != std::string::npos)
                return Drft::eInvalidInput;
        bool known = false;
        for (const auto& seen : written)
            known = known || seen.name == record.name;
        if (known)
            continue;
        written.push_back(record);
        line(out, 0, "CLASS");
        line(out, 1, record.name);
        line(out, 2, record.dxfName);
        line(out, 3, record.appName);
        line(out, 90, std::to_string(record.dwgVersion));
        line(out, 91, std::to_string(record.maintenanceVersion));
        line(out, 92, std::to_string(record.proxyFlags));
    }
    line(out, 0, "OBJECTS");
    for (const auto& object : StoreAccess::objects(db)) {
        if (!object || object->isErased())
            continue;
        line(out, 0, classNameOf(object.get()));
        line(out, 5, hex(handleIn(db, object->objectId())));
        TextItems filer(out, db, version);
        const FilingOut filing(object.get());
        if (Drft::ErrorStatus status = StoreAccess::fileOut(object.get(), &filer))
            return status;
        if (Drft::ErrorStatus status = pieces.pass())
            return status;
    }
    line(out, 0, "EOF");
    return pieces.pass(true);
}

Drft::ErrorStatus drdbWriteDrawingText(DrDbDatabase* db, std::string& text)
{
    text.clear();
    const Drft::ErrorStatus status = drdb::writeDrawingText(db, drdb::appendingTo(text));
    if (status != Drft::eOk)
        text.clear();
    return status;
}

Drft::ErrorStatus drdb::readDrawingText(DrDbDatabase* db, const char* text, size_t size)
{
    if (!text && size)
        return Drft::eInvalidInput;
    Lines lines(text, size);
    return readDrawingText(db, lines);
}

Drft::ErrorStatus drdb::readDrawingTextFile(DrDbDatabase* db, const char* fileName)
{
    InputFile file;
    if (Drft::ErrorStatus status = file.open(fileName))
        return status;
    Lines lines(file);
    return readDrawingText(db, lines);
}

Drft::ErrorStatus drdbReadDrawingText(const char* text, size_t size, DrDbDatabase*& result)
{
    result = nullptr;
    auto* db = new DrDbDatabase(false);
    if (Drft::ErrorStatus status = drdb::readDrawingText(db, text, size)) {
        drdb::discard(db);
        return status;
    }
    result = db;
    return Drft::eOk;
}
