#pragma once
// The graph of a drawing and the drawings it refers to (its xrefs), as the host fills it
// for a working drawing: one node per drawing, each with the block record that stands for
// it in the drawing that refers to it, its status flags and the nodes that refer to it.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/base/export.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;

class DRDB_API DrDbXrefGraphNode {
public:
    // Bit of the status flags: the drawing changed since it was referred to.
    static constexpr int kXrefChanged = 0x10;

    DrDbXrefGraphNode(DrDbDatabase* db, DrDbObjectId blockRecord, int statusFlags);
    DrDbDatabase* database() const { return db_; }
    DrDbObjectId btrId() const { return blockRecord_; }
    int statusFlags() const { return flags_; }
    void setStatusFlags(int flags) { flags_ = flags; }
    // The nodes that refer to this one, in the order they were linked.
    int numIn() const { return int(in_.size()); }
    DrDbXrefGraphNode* in(int index) const;

private:
    friend class DrDbXrefGraph;
    DrDbDatabase* db_;
    DrDbObjectId blockRecord_;
    int flags_;
    std::vector<DrDbXrefGraphNode*> in_;
};

class DRDB_API DrDbXrefGraph {
public:
    // An empty graph, or one holding the root node (taken).
    explicit DrDbXrefGraph(DrDbXrefGraphNode* root = nullptr);
    ~DrDbXrefGraph();
    DrDbXrefGraph(const DrDbXrefGraph&) = delete;
    DrDbXrefGraph& operator=(const DrDbXrefGraph&) = delete;

    // The node of the drawing, or null.
    DrDbXrefGraphNode* xrefNode(const DrDbDatabase* db) const;
    int numNodes() const { return int(nodes_.size()); }
    // Adds a node (taken); the graph owns it.
    DrDbXrefGraphNode* addNode(DrDbXrefGraphNode* node);
    // Records that from refers to to.
    void addEdge(DrDbXrefGraphNode* from, DrDbXrefGraphNode* to);

private:
    std::vector<std::unique_ptr<DrDbXrefGraphNode>> nodes_;
};
