#pragma once
// What the deep clone and the flows built on it (inserting a drawing, writing one out)
// share inside the library.
#include "host/base/error_status.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/id_mapping.h"

namespace drdb {

// The references of one clone, read through the mapping.
Drft::ErrorStatus translate(DrDbObjectId id, const DrDbIdMapping& mapping);
// translate for every pair the run cloned, in the mapping's order.
Drft::ErrorStatus translateClones(const DrDbIdMapping& mapping);
// Erases every clone of the run, newest first.
void eraseClones(const DrDbIdMapping& mapping);
// A proxy's data from a drawing file holds the handles of the drawing it was read in. Its
// clone in another drawing has every reference in the data rewritten: to the handle of
// what the mapping gives in the destination, 0 for what it leaves behind. 90 for data
// whose items do not parse (nothing changed).
struct ProxyAccess {
    static Drft::ErrorStatus translate(DrDbProxyObject* clone, DrDbDatabase* from, DrDbDatabase* to,
                                       const DrDbIdMapping& mapping);
};

// Brings the whole of the mapping's origin drawing into its destination: symbol-table
// records and named objects merged by name (a name the destination has maps onto its
// object, two dictionaries of one name merge entry by entry), other blocks made anew, and
// the entities of model and paper space and of the new blocks cloned into their blocks,
// those of the layouts as primary objects.
Drft::ErrorStatus cloneDrawingInto(DrDbIdMapping& mapping);

}  // namespace drdb
