#pragma once
// Chains of group-coded values as objects keep them (extended data, xrecords) and as the
// drawing filers carry them.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/base/error_status.h"
#include "host/base/resbuf.h"

class DrDbDwgFiler;
class DrDbDxfFiler;

namespace drdb {

// The nodes from first up to (not including) end, in a compact form; 3 for a node whose
// group code carries no value kind the host knows, or a text or chunk without its data.
Drft::ErrorStatus encodeChain(const resbuf* first, const resbuf* end, std::vector<std::uint8_t>& out);
// A new chain (released with drutRelRb) of what encodeChain made; 6 when memory ran out,
// with no chain.
Drft::ErrorStatus decodeChain(const std::vector<std::uint8_t>& bytes, resbuf*& chain);
// The node of what encodeChain made at at, which moves past it: its value, and with data
// its text or chunk allocated as a chain's; false when memory ran out for them.
bool decodeNode(const std::vector<std::uint8_t>& bytes, size_t& at, resbuf& node, bool withData);

// Hands take the nodes of what encodeChain made one at a time, each decoded as it comes and
// freed after, until take answers other than 0; 6 when memory ran out for a node's data.
Drft::ErrorStatus forEachNode(const std::vector<std::uint8_t>& bytes,
                              const std::function<Drft::ErrorStatus(const resbuf&)>& take);
// What encodeChain made, on an exchange filer as its items, one at a time.
Drft::ErrorStatus writeItems(DrDbDxfFiler* filer, const std::vector<std::uint8_t>& encoded);
// What encodeChain made, on a drawing filer as a chain: the node count, then each node's
// group code and value. No chain is made of it.
Drft::ErrorStatus writeChain(DrDbDwgFiler* filer, const std::vector<std::uint8_t>& encoded);
// Reads what writeChain wrote; chain is null unless the whole chain was read.
Drft::ErrorStatus readChain(DrDbDwgFiler* filer, resbuf*& chain);

}  // namespace drdb
