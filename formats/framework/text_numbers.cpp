/*
 * Reads numbers and single marks off the front of a string_view, and formats doubles, through
 * <charconv>, which ignores the locale. A number that cannot be read leaves the view untouched,
 * whereas a failed readMark has already dropped the leading blanks.
 */
#include "formats/framework/text_numbers_p.h"

#include <charconv>

namespace PixaFormats {

namespace {

void skipBlanks(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
}

template <typename T>
std::optional<T> readNumber(std::string_view& text)
{
    std::string_view rest = text;
    skipBlanks(rest);
    // from_chars takes a minus sign but no plus sign.
    if (!rest.empty() && rest.front() == '+' && (rest.size() < 2 || rest[1] != '-'))
        rest.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // A number out of range for T fails here just like text that is no number.
    if (error != std::errc())
        return std::nullopt;
    // Counted from text, not rest, so blanks and a plus sign go too: " +12)" loses four characters
    // and leaves ")".
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

}  // namespace

std::optional<double> readDouble(std::string_view& text)
{
    return readNumber<double>(text);
}

std::optional<int32_t> readInt32(std::string_view& text)
{
    return readNumber<int32_t>(text);
}

bool readMark(std::string_view& text, char mark)
{
    skipBlanks(text);
    if (text.empty() || text.front() != mark)
        return false;
    text.remove_prefix(1);
    return true;
}

std::string formatFixed(double value, int width, int precision)
{
    // The largest double has 309 digits before the point; with sign, point and 14 decimals that
    // makes 325 characters.
    char digits[400];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    std::string text = error == std::errc() ? std::string(digits, end) : std::string("nan");
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace PixaFormats
