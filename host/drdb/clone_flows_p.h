#pragma once
// What the deep clone and the flows built on it (inserting a drawing, writing one out)
// share inside the library.
#include <string>

#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/id_mapping.h"

namespace drdb {

// What the tests host libraries added say of an entry brought from another drawing and the
// destination's entry of its name (drdbAddEntryMatchTest).
DrDbEntryMatch entryMatch(const DrDbObject& brought, const DrDbObject& there);

// The references of one clone, read through the mapping.
Drft::ErrorStatus translate(DrDbObjectId id, const DrDbIdMapping& mapping);
// translate for every pair the run cloned, in the mapping's order.
Drft::ErrorStatus translateClones(const DrDbIdMapping& mapping);
// Clones the objects (of the class when one is given: 34 for another) under the owner as
// primary objects, in order; the first failure ends the run.
Drft::ErrorStatus clonePrimaries(const DrArray<DrDbObjectId>& ids, const DrRxClass* kind, DrDbObjectId owner,
                                 DrDbIdMapping& mapping);
// Brings what the run's clones carry: what they own (an extension dictionary), and between
// two drawings what they hard-point to, under what stands for its owner in the destination
// (a symbol-table record or dictionary entry whose name is there maps onto that object).
Drft::ErrorStatus cloneCarried(DrDbIdMapping& mapping, DrDbDatabase* from);
// Erases every clone of the run, newest first.
void eraseClones(const DrDbIdMapping& mapping);
// A proxy's data holds the references of the drawing it was read in: handles in the data of
// a drawing file, ids in the items of exchange text. Its clone has every one rewritten to
// what the mapping gives; what the mapping does not know stays in one drawing and becomes
// none in another. 90 for drawing-file data whose items do not parse (nothing changed).
struct ProxyAccess {
    static Drft::ErrorStatus translate(DrDbProxyObject* clone, DrDbDatabase* from, DrDbDatabase* to,
                                       const DrDbIdMapping& mapping);
};

// Brings the whole of the mapping's origin drawing into its destination: symbol-table
// records and named objects merged by name (a name the destination has maps onto its
// object, two dictionaries of one name merge entry by entry), other blocks made anew, and
// the entities of model and paper space and of the new blocks cloned into their blocks,
// those of the layouts as primary objects. Written out (context 11), the header variables
// come too.
Drft::ErrorStatus cloneDrawingInto(DrDbIdMapping& mapping);

// Clones the entities (of the origin drawing) into the destination's model space as
// primary objects, with what they carry, and brings the header variables over.
Drft::ErrorStatus cloneObjectsInto(DrDbIdMapping& mapping, const DrArray<DrDbObjectId>& ids);

// Binds the drawing an external reference stands for (the mapping's origin) into the
// destination: the record (of the destination) takes the entities of its model space as
// primary objects; linetypes, layers, text and dimension styles and blocks take the prefix
// ("SITE$0$" for a record named SITE) and merge by that name (layer "0" and the linetypes
// ByBlock, ByLayer and Continuous keep theirs), applications merge by name, and the
// prefixed blocks take their entities. Paper space, views, UCSs and viewports stay behind.
Drft::ErrorStatus cloneXrefInto(DrDbIdMapping& mapping, DrDbObjectId record, const std::string& prefix);

}  // namespace drdb
