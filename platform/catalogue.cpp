#include "platform/catalogue.h"
#include "platform/modules.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// Far above what any module's texts need; a larger file is not a catalogue.
constexpr std::streamoff kMaxCatalogueBytes = 16 << 20;

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

}  // namespace

std::unique_ptr<MessageCatalogue> MessageCatalogue::load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file || !file.seekg(0, std::ios::end))
        return nullptr;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxCatalogueBytes || !file.seekg(0))
        return nullptr;

    auto catalogue = std::make_unique<MessageCatalogue>();
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        int id = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + tab, id);
        if (error != std::errc() || end != line.data() + tab)
            continue;
        std::string_view text(line);
        text.remove_prefix(tab + 1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        catalogue->m_texts[id] = unescape(text);
    }
    return file.bad() ? nullptr : std::move(catalogue);
}

size_t MessageCatalogue::copyText(int id, char* buffer, size_t capacity) const
{
    if (capacity == 0)
        return 0;
    const std::string* text = find(id);
    const size_t count = text ? std::min(text->size(), capacity - 1) : 0;
    if (count > 0)
        std::memcpy(buffer, text->data(), count);
    buffer[count] = '\0';
    return count;
}

const std::string* MessageCatalogue::find(int id) const
{
    const auto found = m_texts.find(id);
    return found == m_texts.end() ? nullptr : &found->second;
}

std::string catalogueFileFor(const std::string& moduleFile)
{
    constexpr std::string_view kExtension = ".cat";
    return moduleFile.ends_with(kExtension) ? moduleFile : moduleSideFile(moduleFile, ".cat");
}

}  // namespace platform
