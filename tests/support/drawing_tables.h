#pragma once
// Records of a test drawing's symbol tables, made as a test needs them.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/drdb/dictionary.h"
#include "host/drdb/symbol_tables.h"

namespace testdrawing {

// The block of that name, made empty when the drawing has none yet.
inline DrDbObjectId block(DrDbDatabase& db, const char* name)
{
    DrDbBlockTable* blocks = nullptr;
    EXPECT_EQ(db.getSymbolTable(blocks, DrDb::kForWrite), Drft::eOk);
    DrDbObjectId id;
    if (blocks->getAt(name, id) != Drft::eOk) {
        auto* record = new DrDbBlockTableRecord;
        record->setName(name);
        EXPECT_EQ(blocks->add(id, record), Drft::eOk);
        record->close();
    }
    blocks->close();
    return id;
}

// Appends the entity to the block and closes it; its id.
inline DrDbObjectId append(DrDbObjectId block, DrDbEntity* entity)
{
    DrDbObject* object = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(object, block, DrDb::kForWrite), Drft::eOk);
    DrDbObjectId id;
    if (auto* record = dynamic_cast<DrDbBlockTableRecord*>(object)) {
        EXPECT_EQ(record->appendDrDbEntity(id, entity), Drft::eOk);
    }
    entity->close();
    if (object)
        object->close();
    return id;
}

// A new layer of that colour.
inline DrDbObjectId layer(DrDbDatabase& db, const char* name, std::int16_t color, bool off = false,
                          bool frozen = false)
{
    DrDbLayerTable* layers = nullptr;
    EXPECT_EQ(db.getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
    auto* record = new DrDbLayerTableRecord;
    record->setName(name);
    record->setColorIndex(color);
    record->setIsOff(off);
    record->setIsFrozen(frozen);
    DrDbObjectId id;
    EXPECT_EQ(layers->add(id, record), Drft::eOk);
    record->close();
    layers->close();
    return id;
}

// The id of the dictionary's entry of that name; null when it has none.
inline DrDbObjectId entryOf(DrDbObjectId dictionary, const char* name)
{
    DrDbObject* object = nullptr;
    DrDbObjectId id;
    if (drdbOpenDrDbObject(object, dictionary, DrDbDictionary::desc(), DrDb::kForRead) == Drft::eOk) {
        static_cast<DrDbDictionary*>(object)->getAt(name, id);
        object->close();
    }
    return id;
}

}  // namespace testdrawing
