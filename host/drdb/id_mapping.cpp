/*
 * Keeps pairs in a vector in the order of assignment, with a hash index from key serial to slot.
 * Removing a pair only clears its live flag and drops its index entry, so slot numbers never shift
 * under the index or a running iterator. The iterator walks the slots and steps over dead ones.
 */
#include "host/drdb/id_mapping.h"

DrDbIdMapping::DrDbIdMapping() = default;
DrDbIdMapping::~DrDbIdMapping() = default;

Drft::ErrorStatus DrDbIdMapping::assign(const DrDbIdPair& pair)
{
    if (pair.key().isNull())
        return Drft::eNullObjectId;
    if (index_.count(pair.key().serial()))
        return Drft::eAlreadyMapped;
    // The slot number is the size before the push, so this line has to come first.
    index_[pair.key().serial()] = pairs_.size();
    pairs_.push_back(pair);
    live_.push_back(true);
    return Drft::eOk;
}

bool DrDbIdMapping::compute(DrDbIdPair& pair) const
{
    const auto found = index_.find(pair.key().serial());
    if (found == index_.end())
        return false;
    pair = pairs_[found->second];
    return true;
}

bool DrDbIdMapping::change(const DrDbIdPair& pair)
{
    const auto found = index_.find(pair.key().serial());
    if (found == index_.end())
        return false;
    pairs_[found->second] = pair;
    return true;
}

bool DrDbIdMapping::del(DrDbObjectId key)
{
    const auto found = index_.find(key.serial());
    if (found == index_.end())
        return false;
    // A key taken out and assigned again gets a new slot at the end: of A, B, C, removing and
    // reassigning A gives the walk B, C, A.
    live_[found->second] = false;
    index_.erase(found);
    return true;
}

Drft::ErrorStatus DrDbIdMapping::destDb(DrDbDatabase*& db) const
{
    db = dest_;
    return db ? Drft::eOk : Drft::eNoDatabase;
}

Drft::ErrorStatus DrDbIdMapping::origDb(DrDbDatabase*& db) const
{
    db = orig_;
    return db ? Drft::eOk : Drft::eNoDatabase;
}

DrDbIdMappingIter::DrDbIdMappingIter(const DrDbIdMapping& mapping) : mapping_(mapping) { start(); }
DrDbIdMappingIter::~DrDbIdMappingIter() = default;

void DrDbIdMappingIter::skipHoles()
{
    while (at_ < mapping_.pairs_.size() && !mapping_.live_[at_])
        ++at_;
}

void DrDbIdMappingIter::start()
{
    at_ = 0;
    skipHoles();
}

bool DrDbIdMappingIter::done()
{
    // The pair under the cursor may have been taken out since the last step.
    skipHoles();
    return at_ >= mapping_.pairs_.size();
}

void DrDbIdMappingIter::next()
{
    if (at_ < mapping_.pairs_.size())
        ++at_;
    skipHoles();
}

bool DrDbIdMappingIter::getMap(DrDbIdPair& pair)
{
    if (done())
        return false;
    pair = mapping_.pairs_[at_];
    return true;
}
