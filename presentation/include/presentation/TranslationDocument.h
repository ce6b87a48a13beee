#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace UniLocalisation {

// One "String" element of a translation document.
struct TranslationEntry {
    std::string id;
    std::string text;
    // False when the element carries no "id" attribute at all.
    bool hasId = true;
};

struct TranslationParseResult {
    // Set when the document is not well-formed XML; `entries` is then empty.
    std::optional<std::string> error;
    std::vector<TranslationEntry> entries;
};

// Reads every element named "String" in document order: its "id" attribute and its text (the
// element's own character data, joined). Any encoding the XML reader detects is accepted; the
// texts come back as UTF-8.
TranslationParseResult ParseTranslationDocument(std::string_view xml);

}  // namespace UniLocalisation
