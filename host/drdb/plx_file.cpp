// The .plx exchange text (laid out in drawing_file.h): each object writes its items to an
// exchange filer in memory, whose items become lines; reading parses every line first,
// then gives each object a filer over its own items.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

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

// ---- reading --------------------------------------------------------------------------

// The lines of the text, two at a time.
class Lines {
public:
    Lines(const char* text, size_t size) : text_(text), size_(size) {}
    bool next(std::string& value)
    {
        if (at_ >= size_)
            return false;
        const void* found = std::memchr(text_ + at_, '\n', size_ - at_);
        const size_t end = found ? size_t(static_cast<const char*>(found) - text_) : size_;
        value.assign(text_ + at_, end - at_);
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        at_ = found ? end + 1 : size_;
        // What no line written can hold is damage: a text must read back as it was.
        return value.find_first_of(std::string("\r\0", 2)) == std::string::npos;
    }
    bool atEnd() const { return at_ >= size_; }

private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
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
    case RTSTR: item.text = value; return true;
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

struct ObjectText {
    std::string className;
    std::uint64_t handle = 0;
    std::vector<Item> items;
};

bool isMarker(const Item& item, const char* text) { return item.code == 0 && item.text == text; }

Drft::ErrorStatus loadFiler(DrDbDxfMemoryFiler& filer, const std::vector<Item>& items)
{
    for (const Item& item : items)
        if (Drft::ErrorStatus status = filer.appendItem(item))
            return status;
    filer.rewind();
    return Drft::eOk;
}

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

// Parses the whole text into its parts; false for anything out of place.
struct Parsed {
    std::int32_t version = 0;
    std::uint64_t seed = 0;
    std::vector<Item> header;
    std::vector<DrDbProxyObject::ClassRecord> classes;
    std::vector<ObjectText> objects;
};

bool parse(const char* text, size_t size, DrDbDatabase* db, Parsed& parsed)
{
    Lines lines(text, size);
    std::vector<Item> all;
    for (Item item; !lines.atEnd();) {
        if (!readItem(lines, db, item))
            return false;
        all.push_back(std::move(item));
    }
    size_t at = 0;
    auto take = [&](Item& item) { return at < all.size() ? (item = all[at++], true) : false; };
    auto upToMarker = [&](std::vector<Item>& items) {
        while (at < all.size() && all[at].code != 0)
            items.push_back(all[at++]);
    };
    Item magic, container, version, seed, marker;
    if (!take(magic) || !isMarker(magic, kPlxMagic) || !take(container) || container.code != 90 ||
        container.integer != kPlxContainerVersion || !take(version) || version.code != 90 || version.integer < 1 ||
        version.integer > 1000 || !take(seed) || seed.code != 5 || !parseHex(seed.text, parsed.seed) ||
        !take(marker) || !isMarker(marker, "HEADER"))
        return false;
    parsed.version = version.integer;
    upToMarker(parsed.header);
    if (!take(marker) || !isMarker(marker, "CLASSES"))
        return false;
    while (take(marker) && isMarker(marker, "CLASS")) {
        std::vector<Item> items;
        upToMarker(items);
        DrDbProxyObject::ClassRecord record;
        if (!readClass(items, record))
            return false;
        parsed.classes.push_back(std::move(record));
    }
    if (!isMarker(marker, "OBJECTS"))
        return false;
    while (take(marker) && !isMarker(marker, "EOF")) {
        ObjectText object;
        Item handle;
        object.className = marker.text;
        if (marker.code != 0 || object.className.empty() || !take(handle) || handle.code != 5 || !parseHex(handle.text, object.handle) ||
            object.handle == 0 || object.handle >= parsed.seed)
            return false;
        upToMarker(object.items);
        parsed.objects.push_back(std::move(object));
    }
    return isMarker(marker, "EOF") && at == all.size();
}

}  // namespace
}  // namespace drdb

Drft::ErrorStatus drdbWriteDrawingText(DrDbDatabase* db, std::string& text)
{
    using namespace drdb;
    text.clear();
    if (!db)
        return Drft::eNoDatabase;
    for (DrDbObjectId id : db->objectIds())
        pageInIfPaged(id);
    const int version = db->originalFileVersion();
    std::string out;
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

    std::string classes, objects;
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
        if (!known) {
            written.push_back(record);
            line(classes, 0, "CLASS");
            line(classes, 1, record.name);
            line(classes, 2, record.dxfName);
            line(classes, 3, record.appName);
            line(classes, 90, std::to_string(record.dwgVersion));
            line(classes, 91, std::to_string(record.maintenanceVersion));
            line(classes, 92, std::to_string(record.proxyFlags));
        }
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler, version);
        const FilingOut filing(object.get());
        if (Drft::ErrorStatus status = StoreAccess::fileOut(object.get(), &filer))
            return status;
        line(objects, 0, record.name);
        line(objects, 5, hex(handleIn(db, object->objectId())));
        if (Drft::ErrorStatus status = writeItems(objects, db, filer))
            return status;
    }
    line(out, 0, "CLASSES");
    out += classes;
    line(out, 0, "OBJECTS");
    out += objects;
    line(out, 0, "EOF");
    text = std::move(out);
    return Drft::eOk;
}

Drft::ErrorStatus drdb::readDrawingText(DrDbDatabase* db, const char* text, size_t size)
{
    if (!text && size)
        return Drft::eInvalidInput;
    Parsed parsed;
    Drft::ErrorStatus status = parse(text, size, db, parsed) ? Drft::eOk : Drft::eFilerError;
    if (status == Drft::eOk) {
        StoreAccess::handseed(db) = std::max(StoreAccess::handseed(db), parsed.seed);
        DrDbDxfMemoryFiler header(DrDb::kFileFiler, parsed.version);
        if (status == Drft::eOk)
            status = loadFiler(header, parsed.header);
        if (status == Drft::eOk)
            status = readHeader(db, &header);
        if (status == Drft::eOk && !header.atEOF())
            status = Drft::eFilerError;
    }
    // Handles of objects have their ids before any object reads; a handle twice is damage.
    std::set<std::uint64_t> seen;
    for (const ObjectText& object : parsed.objects)
        if (status == Drft::eOk && !seen.insert(object.handle).second)
            status = Drft::eFilerError;
    for (const ObjectText& object : parsed.objects)
        idOfHandle(db, object.handle);
    for (const ObjectText& object : parsed.objects) {
        if (status != Drft::eOk)
            break;
        if ((status = takeFault(FaultSite::addObject)) != Drft::eOk)
            break;
        DrDbProxyObject::ClassRecord record{object.className, {}, {}, 0, 0, 0};
        for (const auto& known : parsed.classes)
            if (known.name == object.className)
                record = known;
        DrDbObject* made = makeObject(record);
        StoreAccess::attach(db, made, idOfHandle(db, object.handle), size_t(-1));
        DrDbDxfMemoryFiler filer(DrDb::kFileFiler, parsed.version);
        status = loadFiler(filer, object.items);
        if (status == Drft::eOk)
            status = StoreAccess::fileIn(made, &filer);
    }
    if (status == Drft::eOk && !tablesOwnTheirRecords(db))
        status = Drft::eFilerError;
    if (status != Drft::eOk)
        return status;
    markMissingErased(db);
    db->setOriginalFileVersion(parsed.version);
    return Drft::eOk;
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
