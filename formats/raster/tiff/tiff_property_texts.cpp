/*
 * Fetches texts from the message resources by id and fills numbered inserts into message patterns.
 * narrowText turns a buffer into a std::string, which can then serve as an insert for
 * formatMessage.
 */
#include "formats/raster/tiff/tiff_property_texts_p.h"

#include "formats/framework/format_string.h"
#include "formats/framework/module_functions.h"

#include <cstring>

namespace PixaFormats {

void loadPropertyTexts(int nameId, int descriptionId, Pixa::StringBuffer& name,
                       Pixa::StringBuffer& description)
{
    loadResourceString(nameId, name);
    loadResourceString(descriptionId, description);
}

bool formatMessage(int id, const std::vector<TextInsert>& inserts, Pixa::StringBuffer& out)
{
    Pixa::StringBuffer pattern;
    FormatString text;
    if (!loadResourceString(id, pattern) || !text.setTemplate(pattern))
        return false;
    // Inserts are numbered from 1, so {width, height} sets 1 to the width and 2 to the height.
    int n = 1;
    for (const TextInsert& insert : inserts) {
        if (const int* value = std::get_if<int>(&insert))
            text.setInt(n, *value);
        else if (const double* number = std::get_if<double>(&insert))
            text.setDouble(n, *number);
        else
            text.setString(n, std::get<std::string>(insert).c_str());
        ++n;
    }
    return text.getText(out);
}

std::optional<std::string> narrowText(const Pixa::StringBuffer& text)
{
    if (text.encoding() == Pixa::StringBuffer::kWide)
        return std::nullopt;
    // An empty buffer gives an empty string, which differs from the no-value result for wide text.
    if (!text.data() || text.numBytes() < 1)
        return std::string();
    const auto* bytes = static_cast<const char*>(text.data());
    // The byte count caps the search, since a terminator may be missing.
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(text.numBytes())));
}

}  // namespace PixaFormats
