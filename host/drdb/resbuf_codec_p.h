#pragma once
// Chains of group-coded values as objects keep them (extended data, xrecords) and as the
// drawing filers carry them.
#include <cstdint>
#include <vector>

#include "host/base/error_status.h"
#include "host/base/resbuf.h"

class DrDbDwgFiler;

namespace drdb {

// The nodes from first up to (not including) end, in a compact form; 3 for a node whose
// group code carries no value kind the host knows, or a text or chunk without its data.
Drft::ErrorStatus encodeChain(const resbuf* first, const resbuf* end, std::vector<std::uint8_t>& out);
// A new chain (released with drutRelRb) of what encodeChain made.
resbuf* decodeChain(const std::vector<std::uint8_t>& bytes);
// A copy of a whole chain; null for an empty one or when the chain cannot be encoded.
resbuf* copyChain(const resbuf* chain);

// A chain on a drawing filer: the node count, then each node's group code and value.
Drft::ErrorStatus writeChain(DrDbDwgFiler* filer, const resbuf* chain);
// Reads what writeChain wrote; chain is null unless the whole chain was read.
Drft::ErrorStatus readChain(DrDbDwgFiler* filer, resbuf*& chain);

}  // namespace drdb
