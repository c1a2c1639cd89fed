// Proxies: objects of classes the host did not have when it read them. They keep their
// data as it came and give it back unchanged.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host/drdb/clone_flows_p.h"
#include "host/drdb/drawing_file_p.h"
#include "host/drdb/output.h"
#include "host/drdb/resbuf_codec_p.h"
#include "host/drdb/rx_builtin_p.h"

namespace {

DrRxObject* makeProxy() { return new DrDbProxyObject; }

constexpr const char* kSubclass = "DrDbProxyObject";
constexpr std::uint32_t kChunk = 127;  // bytes of proxy data a binary chunk item carries

using ClassRecord = DrDbProxyObject::ClassRecord;

// The one record of its kind that the proxies alive share, by class name; records no proxy
// holds any more are let go of as the names are met again.
std::shared_ptr<const ClassRecord> shared(ClassRecord record)
{
    static auto* records = new std::multimap<std::string, std::weak_ptr<const ClassRecord>>;
    for (auto [at, end] = records->equal_range(record.name); at != end;) {
        std::shared_ptr<const ClassRecord> held = at->second.lock();
        if (!held) {
            at = records->erase(at);
            continue;
        }
        if (*held == record)
            return held;
        ++at;
    }
    auto made = std::make_shared<const ClassRecord>(std::move(record));
    records->emplace(made->name, made);
    return made;
}

}  // namespace

DrDbProxyObject::DrDbProxyObject() : original_(shared({})) {}
DrDbProxyObject::DrDbProxyObject(ClassRecord original) : original_(shared(std::move(original))) {}
DrDbProxyObject::~DrDbProxyObject() = default;
DrRxClass* DrDbProxyObject::isA() const { return desc(); }
DrRxClass* DrDbProxyObject::desc()
{
    return drrx::builtinClass("DrDbProxyObject", "DrDbObject", makeProxy, "PROXY");
}

// A drawing file gets the data as it came from one; filers in memory (copies, undo,
// paging) get the class record and the data as one block, so the copy is the same proxy.
Drft::ErrorStatus DrDbProxyObject::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    auto* file = dynamic_cast<drdb::PldFiler*>(filer);
    if (file && origin_ == Origin::drawingFile)
        return file->putRaw(data_);
    if (file)
        return filer->writeBytes(data_.data(), std::uint32_t(data_.size()));
    filer->writeString(original_->name.c_str());
    filer->writeString(original_->dxfName.c_str());
    filer->writeString(original_->appName.c_str());
    filer->writeInt32(original_->dwgVersion);
    filer->writeInt32(original_->maintenanceVersion);
    filer->writeInt32(original_->proxyFlags);
    filer->writeUInt8(std::uint8_t(origin_));
    filer->writeUInt32(std::uint32_t(data_.size()));
    filer->writeBytes(data_.data(), std::uint32_t(data_.size()));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbProxyObject::dwgInFields(DrDbDwgFiler* filer)
{
    assertWriteEnabled(false, false);
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    if (auto* file = dynamic_cast<drdb::PldFiler*>(filer)) {
        file->takeRest(data_);
        origin_ = Origin::drawingFile;
        return Drft::eOk;
    }
    ClassRecord record;
    char* texts[3] = {};
    for (char*& text : texts)
        filer->readString(&text);
    if (filer->filerStatus() == Drft::eOk)
        record = {texts[0] ? texts[0] : "", texts[1] ? texts[1] : "", texts[2] ? texts[2] : "", 0, 0, 0};
    for (char* text : texts)
        drutDelString(text);
    std::uint8_t origin = 0;
    std::uint32_t size = 0;
    filer->readInt32(&record.dwgVersion);
    filer->readInt32(&record.maintenanceVersion);
    filer->readInt32(&record.proxyFlags);
    filer->readUInt8(&origin);
    filer->readUInt32(&size);
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    // Only this class writes these filers, in memory; the size is still checked by the read.
    std::vector<std::uint8_t> data(size);
    if (filer->readBytes(data.data(), size) != Drft::eOk || origin > 1)
        return filer->filerStatus() ? filer->filerStatus() : Drft::eFilerError;
    original_ = shared(std::move(record));
    origin_ = Origin(origin);
    data_ = std::move(data);
    return Drft::eOk;
}

// Exchange text: items read from it go back as they came; data from a drawing file goes as
// its byte count and binary chunks.
Drft::ErrorStatus DrDbProxyObject::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    if (origin_ == Origin::exchangeText)
        return drdb::writeItems(filer, data_);
    filer->writeString(100, kSubclass);
    filer->writeInt32(90, std::int32_t(data_.size()));
    for (size_t at = 0; at < data_.size(); at += kChunk)
        filer->writeBinaryChunk(310, data_.data() + at, std::uint32_t(std::min<size_t>(kChunk, data_.size() - at)));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbProxyObject::dxfInFields(DrDbDxfFiler* filer)
{
    assertWriteEnabled(false, false);
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    // Each item goes into the data as it is read: the data is all a proxy holds of them.
    std::vector<std::uint8_t> data, one;
    resbuf item{};
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        item.rbnext = nullptr;
        if (drdb::encodeChain(&item, nullptr, one) != Drft::eOk)
            return filer->setError(Drft::eInvalidInput, "group %d has no value", item.restype);
        data.insert(data.end(), one.begin(), one.end());
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    origin_ = Origin::exchangeText;
    data_ = std::move(data);
    return Drft::eOk;
}

Drft::ErrorStatus drdb::ProxyAccess::translate(DrDbProxyObject* clone, DrDbDatabase* from, DrDbDatabase* to,
                                               const DrDbIdMapping& mapping)
{
    // What a reference of the source stands for: what the mapping gives; with nothing
    // there, in one drawing the object itself, across drawings none.
    auto mapped = [&](DrDbObjectId id) {
        DrDbIdPair pair(id, DrDbObjectId::kNull, false);
        if (!id.isNull() && mapping.compute(pair) && !pair.value().isNull())
            return pair.value();
        return from == to ? id : DrDbObjectId::kNull;
    };
    if (clone->origin_ == DrDbProxyObject::Origin::exchangeText) {
        resbuf* chain = nullptr;
        if (Drft::ErrorStatus status = decodeChain(clone->data_, chain))
            return status;
        for (resbuf* node = chain; node; node = node->rbnext)
            if (drdbDxfValueType(node->restype) == RTENAME) {
                const DrDbObjectId id(static_cast<std::uint32_t>(node->resval.rlname[0]));
                node->resval.rlname[0] = static_cast<std::int32_t>(mapped(id).serial());
            }
        std::vector<std::uint8_t> data;
        const Drft::ErrorStatus status = encodeChain(chain, nullptr, data);
        drutRelRb(chain);
        if (status == Drft::eOk)
            clone->data_ = std::move(data);
        return status;
    }
    // The payload sizes of the item tags 1-18 (0: a u32 count and that many bytes).
    static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 2, 4, 4, 1, 8, 0, 0, 16, 24, 16, 24, 8, 8, 8, 8};
    constexpr std::uint8_t kFirstReference = 15, kCounted[] = {9, 10};
    const auto& handles = StoreAccess::handles(from);
    std::vector<std::uint8_t> data = clone->data_;
    for (size_t at = 0; at < data.size();) {
        const std::uint8_t tag = data[at++];
        if (tag == 0 || tag >= std::size(kSizes))
            return Drft::eFilerError;
        size_t size = kSizes[tag];
        if (tag == kCounted[0] || tag == kCounted[1]) {
            std::uint32_t count = 0;
            if (data.size() - at < sizeof count)
                return Drft::eFilerError;
            std::memcpy(&count, data.data() + at, sizeof count);
            size = sizeof count + size_t(count);
        }
        if (data.size() - at < size)
            return Drft::eFilerError;
        if (tag >= kFirstReference) {
            std::uint64_t handle = 0;
            std::memcpy(&handle, data.data() + at, sizeof handle);
            const auto found = handles.find(handle);
            // A handle the drawing does not know stays as it is in its own drawing.
            const std::uint64_t translated =
                found != handles.end() ? handleIn(to, mapped(found->second)) : (from == to ? handle : 0);
            std::memcpy(data.data() + at, &translated, sizeof translated);
        }
        at += size;
    }
    clone->data_ = std::move(data);
    return Drft::eOk;
}
