#pragma once
// A message catalogue read into memory: what a module's string table or a
// message-resource library is on the original platform. Each line of the file is
// "<id>\t<text>"; in a text, "\n", "\t" and "\\" stand for a line feed, a tab and a
// backslash. Lines of another shape are skipped. Catalogues are built from text sources
// by the catalogue compiler (platform/tools/message_catalogue.cpp).

#include "platform/export.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {

class VEXI_PLATFORM_API MessageCatalogue {
public:
    // Null when the file cannot be read or is larger than any catalogue can be.
    static std::unique_ptr<MessageCatalogue> load(const std::string& path);

    // Copies the text of id into buffer, cut to capacity - 1 bytes and terminated, and
    // returns the bytes copied: 0 for an id without a text (and nothing written when the
    // capacity is 0).
    size_t copyText(int id, char* buffer, size_t capacity) const;

    // The text of id, null when the catalogue has none.
    const std::string* find(int id) const;

private:
    std::unordered_map<int, std::string> m_texts;
};

// The catalogue that holds the strings of a module file: beside it, named after the
// module without the loader's "lib" prefix and without its extension or version
// ("/lib/libTevImagingFormats10.so" -> "/lib/TevImagingFormats10.cat"). A name that
// already ends in ".cat" is its own catalogue.
VEXI_PLATFORM_API std::string catalogueFileFor(const std::string& moduleFile);

}  // namespace platform
