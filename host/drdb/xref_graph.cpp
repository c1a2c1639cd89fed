/*
 * Keeps a graph of drawings: the graph owns its nodes, and each node holds plain pointers to the
 * nodes with edges into it, so those pointers must not outlive the graph.
 */
#include "host/drdb/xref_graph.h"

DrDbXrefGraphNode::DrDbXrefGraphNode(DrDbDatabase* db, DrDbObjectId blockRecord, int statusFlags)
    : db_(db), blockRecord_(blockRecord), flags_(statusFlags)
{
}

DrDbXrefGraphNode* DrDbXrefGraphNode::in(int index) const
{
    return index >= 0 && index < numIn() ? in_[size_t(index)] : nullptr;
}

DrDbXrefGraph::DrDbXrefGraph(DrDbXrefGraphNode* root)
{
    if (root)
        addNode(root);
}

DrDbXrefGraph::~DrDbXrefGraph() = default;

DrDbXrefGraphNode* DrDbXrefGraph::xrefNode(const DrDbDatabase* db) const
{
    for (const auto& node : nodes_)
        if (node->database() == db)
            return node.get();
    return nullptr;
}

DrDbXrefGraphNode* DrDbXrefGraph::addNode(DrDbXrefGraphNode* node)
{
    if (node)
        nodes_.emplace_back(node);
    return node;
}

// Stored on the target alone. A repeated call stores the edge twice, and neither node is added to
// the graph here.
void DrDbXrefGraph::addEdge(DrDbXrefGraphNode* from, DrDbXrefGraphNode* to)
{
    if (from && to)
        to->in_.push_back(from);
}
