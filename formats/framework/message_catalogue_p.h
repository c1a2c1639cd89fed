#pragma once
// A message catalogue read into memory: the stand-in for a message-resource library.
// Each line of the file is "<id>\t<text>"; in a text, "\n", "\t" and "\\" stand for a
// line feed, a tab and a backslash. Lines of another shape are skipped.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace PixaFormats {

class MessageCatalogue {
public:
    // Null when the file cannot be read or is larger than any catalogue can be.
    static std::unique_ptr<MessageCatalogue> load(const std::string& path);

    // Copies the text of id into buffer, cut to capacity - 1 bytes and terminated, and
    // returns the bytes copied: 0 for an id without a text.
    size_t copyText(int id, char* buffer, size_t capacity) const;

private:
    std::unordered_map<int, std::string> m_texts;
};

}  // namespace PixaFormats
