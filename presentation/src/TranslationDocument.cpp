/*
 * Turns XML text into a flat list of translation entries. ParseTranslationDocument loads the
 * buffer with pugixml, and only after a successful load does StringCollector walk the tree and
 * append to the result. A failed load returns an error text with the offset and no entries.
 */
#include "presentation/TranslationDocument.h"

#include <pugixml.hpp>

#include <cstring>

namespace UniLocalisation {

namespace {

// The reader walks the tree without recursion, so deeply nested input cannot exhaust the stack.
class StringCollector : public pugi::xml_tree_walker {
public:
    explicit StringCollector(std::vector<TranslationEntry>& entries) : entries_(entries) {}

    bool for_each(pugi::xml_node& node) override {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), "String") != 0) {
            return true;
        }
        TranslationEntry entry;
        const pugi::xml_attribute id = node.attribute("id");
        // value() is an empty string for a missing attribute too, so hasId keeps an empty id apart
        // from no id.
        entry.hasId = !id.empty();
        entry.id = id.value();
        // Direct text and CDATA children are joined in document order: text a, CDATA & and text b
        // give a&b. Text inside child elements is left out.
        for (const pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                entry.text += child.value();
            }
        }
        entries_.push_back(std::move(entry));
        return true;
    }

private:
    std::vector<TranslationEntry>& entries_;
};

}  // namespace

TranslationParseResult ParseTranslationDocument(std::string_view xml) {
    TranslationParseResult result;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        result.error = std::string(parsed.description()) + " at offset " +
                       std::to_string(static_cast<long long>(parsed.offset));
        return result;
    }
    StringCollector collector(result.entries);
    document.traverse(collector);
    return result;
}

}  // namespace UniLocalisation
