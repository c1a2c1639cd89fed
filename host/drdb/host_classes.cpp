// The host registers its own classes of drawing objects when it starts, so that a drawing
// read before any of them was used finds each by the name its file gives. A class of
// drawing objects added to the host is added here.
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"

namespace {

[[maybe_unused]] const bool g_registered = [] {
    using Desc = DrRxClass* (*)();
    for (Desc desc : {Desc(&DrDbObject::desc), &DrDbEntity::desc, &DrDbBlockReference::desc, &DrDbDictionary::desc,
                      &DrDbXrecord::desc, &DrDbSymbolTable::desc, &DrDbSymbolTableRecord::desc,
                      &DrDbBlockTable::desc, &DrDbLayerTable::desc, &DrDbLinetypeTable::desc,
                      &DrDbTextStyleTable::desc, &DrDbBlockTableRecord::desc, &DrDbLayerTableRecord::desc,
                      &DrDbLinetypeTableRecord::desc, &DrDbTextStyleTableRecord::desc, &DrDbProxyObject::desc})
        desc();
    return true;
}();

}  // namespace
