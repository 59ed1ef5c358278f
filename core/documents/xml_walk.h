#pragma once
// Visits the elements under a node in document order without recursion, so a
// hostile file nested a million levels deep cannot exhaust the stack.
#include <pugixml.hpp>

namespace saklavar::documents {

// `visit(node)` returns whether to go into the node's children.
template <typename Visit> void walk_elements(pugi::xml_node root, Visit&& visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        const bool descend = node.type() == pugi::node_element && visit(node);
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            return;
        node = node.next_sibling();
    }
}

} // namespace saklavar::documents
