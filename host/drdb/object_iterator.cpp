/*
 * Walks a list of object ids by position, and keeps the sub-objects of an owner in two lists: ids
 * of those already in the drawing, and held objects waiting for the owner to join one.
 * appendSubObject picks the list by whether the owner is in a drawing, and copySubObjectsFrom
 * fills only the waiting one. joinPending later moves waiting objects over to the ids. The filer
 * methods carry the ids alone, so an object still waiting is not written.
 */
#include "host/drdb/object_iterator.h"

#include <algorithm>

#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drdb/filer.h"

// The iterator keeps its own list, so later appends to the owner are not seen, while erasure is
// asked of each id as the walk meets it.
DrDbObjectIterator::DrDbObjectIterator(std::vector<DrDbObjectId> ids) : ids_(std::move(ids)) { start(); }

void DrDbObjectIterator::start(bool atEnd)
{
    // An empty list gives -1 or 0 here, and both count as done. With three ids and the last
    // erased, starting at the end goes from 2 to 1.
    at_ = atEnd ? long(ids_.size()) - 1 : 0;
    while (!done() && ids_[size_t(at_)].isErased())
        at_ += atEnd ? -1 : 1;
}

bool DrDbObjectIterator::done() const { return at_ < 0 || at_ >= long(ids_.size()); }

void DrDbObjectIterator::step(bool backwards, bool skipErased)
{
    // A finished walk stays finished, even when stepped the other way; only start or seek revives
    // it.
    if (done())
        return;
    do
        at_ += backwards ? -1 : 1;
    while (skipErased && !done() && ids_[size_t(at_)].isErased());
}

DrDbObjectId DrDbObjectIterator::objectId() const { return done() ? DrDbObjectId::kNull : ids_[size_t(at_)]; }

bool DrDbObjectIterator::seek(DrDbObjectId id)
{
    auto found = std::find(ids_.begin(), ids_.end(), id);
    // An erased object is found too, unlike in start and step. A missing id puts the position one
    // past the end.
    at_ = found == ids_.end() ? long(ids_.size()) : long(found - ids_.begin());
    return !done();
}

DrDbSubObjectOwner::DrDbSubObjectOwner() = default;
DrDbSubObjectOwner::~DrDbSubObjectOwner() = default;

Drft::ErrorStatus DrDbSubObjectOwner::appendSubObject(DrDbObject* owner, DrDbObjectId& id, DrDbObject* sub)
{
    id = DrDbObjectId::kNull;
    // Refusing the owner itself keeps it out of its own pending list, which would delete it.
    if (!sub || sub->isDatabaseResident() || sub == owner)
        return Drft::eInvalidInput;
    if (!owner->isDatabaseResident()) {
        // The list owns the object from here on, and the id answered stays null until joinPending.
        pending_.emplace_back(sub);
        return Drft::eOk;
    }
    // A new vertex, face or attribute changes what the owner shows.
    if (auto* entity = dynamic_cast<DrDbEntity*>(owner))
        entity->recordGraphicsModified();
    else
        owner->assertWriteEnabled(true, true);
    // On failure the object is in neither list, so it remains the caller's.
    if (Drft::ErrorStatus status = owner->database()->addDrDbObject(id, sub))
        return status;
    sub->setOwnerId(owner->objectId());
    ids_.push_back(id);
    return Drft::eOk;
}

// The owner must already be in a drawing. If the second of three objects fails, the first and
// third get ids, the second stays pending and its status is answered; a later successful call puts
// its id after the third.
Drft::ErrorStatus DrDbSubObjectOwner::joinPending(DrDbObject* owner)
{
    Drft::ErrorStatus first = Drft::eOk;
    std::vector<std::unique_ptr<DrDbObject>> failed;
    for (auto& sub : pending_) {
        DrDbObjectId id;
        if (Drft::ErrorStatus status = owner->database()->addDrDbObject(id, sub.get())) {
            if (first == Drft::eOk)
                first = status;
            failed.push_back(std::move(sub));
            continue;
        }
        DrDbObject* joined = sub.release();  // the drawing owns it now
        joined->setOwnerId(owner->objectId());
        joined->close();
        ids_.push_back(id);
    }
    pending_ = std::move(failed);
    return first;
}

std::vector<const DrDbObject*> DrDbSubObjectOwner::pendingSubObjects() const
{
    std::vector<const DrDbObject*> kept;
    for (const auto& sub : pending_)
        kept.push_back(sub.get());
    return kept;
}

void DrDbSubObjectOwner::forEachSubObject(const std::function<void(const DrDbObject*)>& fn) const
{
    // The function must not append to this owner, since growing the list would break the loop over
    // it.
    for (DrDbObjectId id : ids_) {
        if (id.isErased())
            continue;
        DrDbObject* sub = nullptr;
        if (drdbOpenDrDbObject(sub, id, DrDb::kForRead) != Drft::eOk)
            continue;
        fn(sub);
        sub->close();
    }
    for (const auto& sub : pending_)
        fn(sub.get());
}

Drft::ErrorStatus DrDbSubObjectOwner::forEachSubObjectForWrite(const std::function<Drft::ErrorStatus(DrDbObject*)>& fn)
{
    for (DrDbObjectId id : ids_) {
        if (id.isErased())
            continue;
        DrDbObject* sub = nullptr;
        if (Drft::ErrorStatus status = drdbOpenDrDbObject(sub, id, DrDb::kForWrite))
            return status;
        const Drft::ErrorStatus status = fn(sub);
        // Closed before the status is looked at, so a failing function leaves nothing open.
        // Changes made to earlier sub-objects stay.
        sub->close();
        if (status != Drft::eOk)
            return status;
    }
    for (auto& sub : pending_)
        if (Drft::ErrorStatus status = fn(sub.get()))
            return status;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSubObjectOwner::copySubObjectsFrom(const DrDbSubObjectOwner& other)
{
    std::vector<std::unique_ptr<DrDbObject>> copies;
    bool failed = false;
    other.forEachSubObject([&](const DrDbObject* sub) {
        auto* copy = dynamic_cast<DrDbObject*>(sub->clone());
        if (!copy)
            failed = true;
        else
            copies.emplace_back(copy);
    });
    // A sub-object that could not be opened is passed over by the walk: count them.
    size_t live = other.pending_.size();
    for (DrDbObjectId id : other.ids_)
        live += id.isErased() ? 0 : 1;
    // With three ids, one of them erased, and one pending object, live is 3; two copies mean one
    // was passed over, and all are dropped.
    if (failed || copies.size() != live)
        return Drft::eNullObjectPointer;
    for (auto& copy : copies)
        pending_.push_back(std::move(copy));
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSubObjectOwner::dwgOutSubObjects(DrDbDwgFiler* filer) const
{
    if (filer->filerType() == DrDb::kCopyFiler)
        return filer->filerStatus();
    // Erased ids are counted and written as well, so the count matches the ids that follow.
    filer->writeUInt32(std::uint32_t(ids_.size()));
    for (DrDbObjectId id : ids_)
        filer->writeHardOwnershipId(id);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSubObjectOwner::dwgInSubObjects(DrDbDwgFiler* filer)
{
    if (filer->filerType() == DrDb::kCopyFiler)
        return filer->filerStatus();
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Drft::eOk)
        return filer->filerStatus();
    // Every id takes at least one item: a count the stream cannot hold fails at its end.
    std::vector<DrDbObjectId> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        DrDbObjectId id;
        if (filer->readHardOwnershipId(&id) != Drft::eOk)
            return filer->filerStatus();
        ids.push_back(id);
    }
    // Replaced only after the last id was read: a stream that breaks off leaves the old list
    // whole.
    ids_ = std::move(ids);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSubObjectOwner::dxfOutSubObjects(DrDbDxfFiler* filer) const
{
    filer->writeInt32(90, std::int32_t(ids_.size()));
    for (DrDbObjectId id : ids_)
        filer->writeObjectId(360, id);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSubObjectOwner::dxfInSubObjects(DrDbDxfFiler* filer)
{
    resbuf item{};
    if (filer->readItem(&item) != Drft::eOk)
        return filer->filerStatus();
    if (item.restype != 90 || item.resval.rlong < 0)
        return filer->setError(Drft::eFilerError, "sub-object count expected");
    std::vector<DrDbObjectId> ids;
    for (std::int32_t i = 0; i < item.resval.rlong; ++i) {
        resbuf id{};
        if (filer->readItem(&id) != Drft::eOk)
            return filer->filerStatus();
        if (id.restype != 360)
            return filer->setError(Drft::eFilerError, "sub-object %d of %d missing", int(i), int(item.resval.rlong));
        // The first half of the name is the id's serial, as in drdbGetAdsName.
        ids.push_back(DrDbObjectId(static_cast<std::uint32_t>(id.resval.rlname[0])));
    }
    ids_ = std::move(ids);
    return Drft::eOk;
}
