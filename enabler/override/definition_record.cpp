/*
 * Writes and reads one fixed sequence of fields through a host filer, whose type decides which
 * optional ones take part. The writer puts no mark in the record for an optional field, so a
 * change to the order or to a condition here has to be matched on the other side. Text read from
 * the filer is held by FilerText and copied into strings before it is released.
 */
#include "enabler/override/definition_record_p.h"

#include "host/drdb/database.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/object.h"
#include "host/drdb/output.h"

namespace {

constexpr const char kImageFeature[] = "Drft:Image";

bool filesOwner(DrDb::FilerType type) { return type == DrDb::kPurgeFiler || type == DrDb::kWblockCloneFiler; }

}  // namespace

namespace enabler {

FilerText::~FilerText() { drutDelString(text); }

void writeHostDefinitionFields(DrDbDwgFiler* filer, const DrDbObject* definition, const HostDefinitionFields& fields)
{
    const DrDb::FilerType type = filer->filerType();
    filer->writeVector2d(fields.size);
    // A drawing file written to another folder names the file from there.
    filer->writeString(drdbNameInFile(filer, definition->database(), fields.source.c_str()).c_str());
    if (type == DrDb::kUndoFiler)
        filer->writeString(fields.active.c_str());
    // A definition outside a database has no dependency manager to enter the name with.
    if (DrDbDatabase* db = definition->database())
        db->fileDependencyManager()->createEntry(kImageFeature, fields.source.c_str(), false, false);
    filer->writeBool(fields.loaded);
    filer->writeInt8(fields.units);
    filer->writeVector2d(fields.resolution);
    if (filesOwner(type))
        filer->writeHardPointerId(fields.owner);
}

Drft::ErrorStatus readHostDefinitionFields(DrDbDwgFiler* filer, HostDefinitionFields& fields, bool purgeOwner)
{
    const DrDb::FilerType type = filer->filerType();
    FilerText source, active;
    filer->readVector2d(&fields.size);
    filer->readString(&source.text);
    if (type == DrDb::kUndoFiler)
        filer->readString(&active.text);
    filer->readBool(&fields.loaded);
    filer->readInt8(&fields.units);
    filer->readVector2d(&fields.resolution);
    if (type == DrDb::kWblockCloneFiler || (purgeOwner && type == DrDb::kPurgeFiler))
        filer->readHardPointerId(&fields.owner);
    // The fields are overwritten even when the filer has failed, so the caller must check the
    // status before using them. Outside undo, active becomes empty.
    fields.source = source.value();
    fields.active = active.value();
    return filer->filerStatus();
}

}  // namespace enabler
