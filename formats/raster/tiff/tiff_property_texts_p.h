#pragma once
// Texts of the TIFF properties: names and descriptions from the message catalogue, and
// message texts with their inserts filled.

#include "imaging/core/values/string_buffer.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace PixaFormats {

void loadPropertyTexts(int nameId, int descriptionId, Pixa::StringBuffer& name,
                       Pixa::StringBuffer& description);

using TextInsert = std::variant<int, double, std::string>;
// Message text id with inserts 1, 2, ... set in turn; false when the text cannot be made.
bool formatMessage(int id, const std::vector<TextInsert>& inserts, Pixa::StringBuffer& out);

// The bytes of a narrow text up to its terminator; none for wide text.
std::optional<std::string> narrowText(const Pixa::StringBuffer& text);

}  // namespace PixaFormats
