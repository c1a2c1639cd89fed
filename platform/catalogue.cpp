/*
 * Loads a text file of numbered messages into a map and answers lookups from it. Each usable line
 * is an id, a tab and a text; load cuts the file into lines, skips those that don't fit that form,
 * and stores the unescaped text under its id. Lookups go through find, and copyText adds
 * truncation and termination for callers with fixed buffers.
 */
#include "platform/catalogue.h"
#include "platform/modules.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <iterator>

namespace platform {

namespace {

// Far above what any module's texts need; a larger file is not a catalogue.
constexpr long kMaxCatalogueBytes = 16 << 20;

// Backslash n becomes a newline and backslash t a tab; before any other character the backslash is
// dropped, so a doubled one gives one. A lone backslash at the end of the text is kept.
std::string unescape(std::string_view text)
{
    // Most texts hold no escape: copied whole.
    size_t i = text.find('\\');
    std::string out(text.substr(0, i));
    if (i == std::string_view::npos)
        return out;
    out.reserve(text.size());
    for (; i < text.size(); ++i) {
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
    // Read whole and cut into lines in memory: a module's first text is looked up as a
    // program starts, and a stream read a line at a time cost more than all else there.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file.get());
    // The size is checked before it is used to allocate; ftell reports failure as a negative
    // number.
    if (size < 0 || size > kMaxCatalogueBytes || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    std::string bytes(size_t(size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::ferror(file.get()))
        return nullptr;

    auto catalogue = std::make_unique<MessageCatalogue>();
    const std::string_view all(bytes);
    catalogue->m_texts.reserve(size_t(std::count(all.begin(), all.end(), '\n')) + 1);
    for (size_t start = 0; start < all.size();) {
        // A last line without a newline ends at the end of the file, and start then passes it and
        // stops the loop.
        const size_t newline = std::min(all.find('\n', start), all.size());
        std::string_view line = all.substr(start, newline - start);
        start = newline + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        int id = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + tab, id);
        // The whole field before the tab must be a number that fits an int: "12x" or an empty
        // field drops the line.
        if (error != std::errc() || end != line.data() + tab)
            continue;
        line.remove_prefix(tab + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // When an id occurs twice, the later line wins.
        catalogue->m_texts[id] = unescape(line);
    }
    return catalogue;
}

size_t MessageCatalogue::copyText(int id, char* buffer, size_t capacity) const
{
    if (capacity == 0)
        return 0;
    const std::string* text = find(id);
    // One place is kept for the terminator: a capacity of 8 takes at most 7 characters. An unknown
    // id gives an empty string.
    const size_t count = text ? std::min(text->size(), capacity - 1) : 0;
    if (count > 0)
        std::memcpy(buffer, text->data(), count);
    buffer[count] = '\0';
    return count;
}

// The pointer leads into the map, so it lasts no longer than the catalogue.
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
