/*
 * Fills numbered inserts, such as %1 or %2!5d!, in a message template held in m_text. setTemplate
 * comes first: without a template the setters and getText return false. A setter asks
 * conversionFor for a checked printf conversion, formats its value with it and hands the text to
 * replaceInsert. Each replacement changes m_text itself, so filling the same message again needs a
 * new setTemplate.
 */
#include "formats/framework/format_string.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The longest insert the message texts use, conversion included, and the room a
// formatted number gets.
constexpr unsigned kInsertCapacity = 32;
constexpr size_t kNumberCapacity = 32;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Accepts exactly one printf conversion with a type letter out of types, without '*'
// widths and without the flag and precision uses C leaves undefined; returns it without
// its length modifier, which the value's type fixes here.
std::optional<std::string> checkedConversion(const std::string& format, const char* types)
{
    size_t i = 1;  // after the '%'
    std::string flags;
    while (i < format.size() && std::strchr("-+ #0", format[i]))
        flags += format[i++];
    std::string width;
    while (i < format.size() && isDigit(format[i]))
        width += format[i++];
    std::string precision;
    if (i < format.size() && format[i] == '.') {
        precision += format[i++];
        while (i < format.size() && isDigit(format[i]))
            precision += format[i++];
    }
    while (i < format.size() && std::strchr("hlLqjzt", format[i]))
        ++i;
    // The type letter has to be the last character, which turns away trailing text and second
    // conversions. The '\0' test is needed because strchr also finds the terminator of types.
    if (i + 1 != format.size() || format[i] == '\0' || !std::strchr(types, format[i]))
        return std::nullopt;
    const char type = format[i];
    const bool text = type == 'c' || type == 's';
    // So "%#d", "%05s" and "%.2c" are refused, while "%#x" and "%05d" pass.
    if ((flags.find('#') != std::string::npos && (text || std::strchr("diu", type))) ||
        (flags.find('0') != std::string::npos && text) || (type == 'c' && !precision.empty()))
        return std::nullopt;
    // Rebuilt from the accepted parts: "%-8.3lf" comes out as "%-8.3f" and "%ld" as "%d", matching
    // the double or int that is passed.
    return "%" + flags + width + precision + type;
}

template <typename T>
std::optional<std::string> formatNumber(const std::string& format, T value)
{
    char buffer[kNumberCapacity] = {};
    // A longer result is cut to 31 characters and the terminator; only a negative return counts as
    // failure.
    if (std::snprintf(buffer, sizeof buffer, format.c_str(), value) < 0)
        return std::nullopt;
    return std::string(buffer);
}

}  // namespace

FormatString::FormatString() = default;

FormatString::~FormatString() = default;

bool FormatString::setTemplate(const Pixa::StringBuffer& text)
{
    // A buffer in another encoding or without bytes leaves the earlier template in place, and the
    // result tells whether there is one. Text that starts with a terminator clears the template.
    const auto encoding = text.encoding();
    if ((encoding != Pixa::StringBuffer::kAscii && encoding != Pixa::StringBuffer::kMultiByte) ||
        !text.data() || text.numBytes() < 1)
        return m_text.has_value();
    const auto* bytes = static_cast<const char*>(text.data());
    const std::string copy(bytes, strnlen(bytes, static_cast<size_t>(text.numBytes())));
    if (copy.empty())
        m_text.reset();
    else
        m_text = copy;
    return m_text.has_value();
}

bool FormatString::getText(Pixa::StringBuffer& out) const
{
    if (!m_text)
        return false;
    out.set(static_cast<int>(m_text->size() + 1), m_text->c_str(), Pixa::StringBuffer::kMultiByte);
    return true;
}

bool FormatString::replaceText(const char* what, const char* with)
{
    if (!m_text || !what || !with)
        return false;
    const size_t at = m_text->find(what);
    if (at == std::string::npos)
        return false;
    try {
        // The new text is complete before it is assigned, so running out of memory leaves m_text
        // as it was.
        m_text = m_text->substr(0, at) + with + m_text->substr(at + std::strlen(what));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Finds the whole insert, conversion included. In "%12 of %1!5d! files" with n = 1, the match at 0
// is passed over because a digit follows; the one at 7 ends with the second '!', giving position 7
// and length 6.
bool FormatString::locateInsert(int n, size_t& position, size_t& length) const
{
    if (n == 0 || !m_text)
        return false;
    char key[16];
    std::snprintf(key, sizeof key, "%%%u", static_cast<unsigned>(n));
    const size_t keyLength = std::strlen(key);
    // "%1" is not the start of "%12": the key must end where the number ends.
    size_t at = m_text->find(key);
    while (at != std::string::npos && at + keyLength < m_text->size() &&
           isDigit((*m_text)[at + keyLength]))
        at = m_text->find(key, at + 1);
    if (at == std::string::npos)
        return false;
    size_t end = at + keyLength;
    // A '!' right after the number opens a conversion; if no second one follows, the insert cannot
    // be used.
    if (end < m_text->size() && (*m_text)[end] == '!') {
        const size_t close = m_text->find('!', end + 1);
        if (close == std::string::npos)
            return false;
        end = close + 1;
    }
    position = at;
    length = end - at;
    return true;
}

bool FormatString::findInsert(int n, char* out, unsigned capacity) const
{
    size_t position = 0;
    size_t length = 0;
    // A length equal to capacity is refused too, since the terminator needs a byte. The memset
    // provides it.
    if (!out || !locateInsert(n, position, length) || length >= capacity)
        return false;
    std::memset(out, 0, capacity);
    std::memcpy(out, m_text->data() + position, length);
    return true;
}

bool FormatString::insertFormat(int n, char* out, unsigned capacity) const
{
    char insert[kInsertCapacity];
    if (!out || !findInsert(n, insert, sizeof insert))
        return false;
    std::string format = "%s";
    // Takes the part between the marks: "%1!5d!" gives "%5d". locateInsert has already made sure
    // that an opening mark has its closing one.
    if (const char* first = std::strchr(insert, '!')) {
        const char* second = std::strchr(first + 1, '!');
        format.assign("%");
        format.append(first + 1, second ? second : first + 1 + std::strlen(first + 1));
    }
    if (format.size() + 1 >= capacity)
        return false;
    std::memset(out, 0, capacity);
    std::memcpy(out, format.data(), format.size());
    return true;
}

bool FormatString::replaceInsert(int n, const char* value)
{
    char insert[kInsertCapacity];
    return findInsert(n, insert, sizeof insert) && replaceText(insert, value);
}

std::optional<std::string> FormatString::conversionFor(int n, Argument argument) const
{
    char insert[kInsertCapacity];
    char format[kInsertCapacity];
    if (!findInsert(n, insert, sizeof insert) || !insertFormat(n, format, sizeof format))
        return std::nullopt;
    // For an insert without marks insertFormat answers "%s" whatever the value is, and snprintf
    // would then take a number for a pointer. The plain conversion is chosen by the argument's
    // type instead.
    if (!std::strchr(insert, '!')) {
        static constexpr const char* plain[] = {"%d", "%g", "%c", "%s"};
        return std::string(plain[static_cast<int>(argument)]);
    }
    // Like plain above, indexed by Argument, so both lists must keep its order: int, double, char,
    // string. The letters listed are the ones that fit the C type passed to snprintf.
    static constexpr const char* types[] = {"diouxXc", "eEfFgGaA", "diouxXc", "s"};
    return checkedConversion(format, types[static_cast<int>(argument)]);
}

bool FormatString::setInt(int n, int value)
{
    const auto format = conversionFor(n, Argument::kInt);
    const auto text = format ? formatNumber(*format, value) : std::nullopt;
    return text && replaceInsert(n, text->c_str());
}

bool FormatString::setDouble(int n, double value)
{
    const auto format = conversionFor(n, Argument::kDouble);
    const auto text = format ? formatNumber(*format, value) : std::nullopt;
    return text && replaceInsert(n, text->c_str());
}

bool FormatString::setChar(int n, char value)
{
    const auto format = conversionFor(n, Argument::kChar);
    // printf's %c takes an int. With d or x as the type letter the character's code is written
    // instead.
    const auto text = format ? formatNumber(*format, static_cast<int>(value)) : std::nullopt;
    return text && replaceInsert(n, text->c_str());
}

bool FormatString::setString(int n, const char* value)
{
    const auto format = conversionFor(n, Argument::kString);
    if (!format || !value)
        return false;
    // The first call only measures: "%5s" with "ab" gives 5. The buffer then gets 6 bytes, because
    // snprintf also writes a terminator, which pop_back removes again.
    const int length = std::snprintf(nullptr, 0, format->c_str(), value);
    if (length < 0)
        return false;
    try {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), format->c_str(), value);
        text.pop_back();
        return replaceInsert(n, text.c_str());
    } catch (const std::bad_alloc&) {
        // A template can ask for a very large width, so failing to get the memory is reported like
        // any other failure.
        return false;
    }
}

bool FormatString::setString(int n, const Pixa::StringBuffer& value)
{
    const auto encoding = value.encoding();
    if (encoding != Pixa::StringBuffer::kAscii && encoding != Pixa::StringBuffer::kMultiByte)
        return false;
    const auto* bytes = static_cast<const char*>(value.data());
    // The bytes may lack a terminator, so the length is bounded by the buffer's size and the text
    // copied into a terminated string. A buffer without data is inserted as empty text.
    const size_t length = bytes ? strnlen(bytes, static_cast<size_t>(value.numBytes())) : 0;
    return setString(n, std::string(bytes ? bytes : "", length).c_str());
}
