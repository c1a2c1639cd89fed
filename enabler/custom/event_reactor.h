#pragma once
// Keeps the colour-map dictionaries of drawings consistent when the host copies objects
// between drawings: inserting a drawing, writing objects out, binding or inserting an
// external reference. Colour maps arrive in the destination's "VEXI_CMAP_DICT", and a map
// the destination holds under the same name is used instead of a copy.
#include "enabler/export.h"
#include "host/drdb/event.h"
#include "host/drdb/id_mapping.h"

class DrDbDictionary;

class VEXI_ENABLER_API VexiEventReactor : public DrRxEventReactor {
public:
    VexiEventReactor();
    ~VexiEventReactor() override;

    void beginWblockObjects(DrDbDatabase* from, DrDbIdMapping& idMap) override;
    void otherInsert(DrDbDatabase* to, DrDbIdMapping& idMap, DrDbDatabase* from) override;
    void beginDeepClone(DrDbDatabase* to, DrDbIdMapping& idMap) override;
    void beginDeepCloneXlation(DrDbIdMapping& idMap, Drft::ErrorStatus* status) override;
    // The remembered deep clone is over: nothing of it may be used after these.
    void abortDeepClone(DrDbIdMapping& idMap) override;
    void endDeepClone(DrDbIdMapping& idMap) override;

    // An item of an external reference is bound (activity 2) or inserted (activity 7):
    // the maps of the reference's drawing go into the remembered destination, under names
    // prefixed with the block's name unless the reference is inserted (context 9). No host
    // event calls it; it works only between beginDeepClone and the end of that clone.
    virtual void xrefBindItem(DrDbDatabase* host, int activity, DrDbObjectId blockId);

private:
    // An external reference bound: its drawing's maps come along under names prefixed with
    // its block's name, and the custom definitions bound with it name them so.
    void bindColormaps(DrDbIdMapping& mapping);

    DrDbDatabase* destination_ = nullptr;
    DrDbIdMapping* mapping_ = nullptr;
    DrDbDatabase* source_ = nullptr;

    Drft::ErrorStatus mergeColormaps(DrDbDatabase* to, DrDbIdMapping& mapping, DrDbDatabase* from,
                                     const char* prefix);
    Drft::ErrorStatus mergeColormapEntries(const char* prefix, DrDbDictionary* dest, DrDbIdMapping& mapping,
                                           DrDbDictionary* source);
};
