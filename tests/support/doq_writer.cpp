/*
 * Collects keyword lines in call order and turns them into a DOQ header, with the image rows
 * behind it. The add methods only store and return the writer for chaining; quoting, padding and
 * line breaks are applied by line when header runs.
 */
#include "tests/support/doq_writer.h"

namespace PixaTest {

namespace {

constexpr size_t kTextColumns = 78;

}  // namespace

DoqWriter& DoqWriter::add(const std::string& keyword, const std::string& value)
{
    m_lines.push_back({keyword, value});
    return *this;
}

DoqWriter& DoqWriter::addQuoted(const std::string& keyword, const std::string& value)
{
    m_lines.push_back({keyword, value, true});
    return *this;
}

DoqWriter& DoqWriter::addShort(const std::string& text)
{
    m_lines.push_back({text, {}, false, true});
    return *this;
}

DoqWriter& DoqWriter::addLayout(int samples, int lines, bool rgb, const std::string& organization)
{
    add("RASTER_ORDER", "LEFT_RIGHT/TOP_BOTTOM");
    add("BAND_ORGANIZATION", organization);
    if (rgb)
        add("BAND_CONTENT", "RED").add("BAND_CONTENT", "GREEN").add("BAND_CONTENT", "BLUE");
    else
        add("BAND_CONTENT", "BLACK&WHITE");
    add("BITS_PER_PIXEL", "8");
    return add("SAMPLES_AND_LINES", std::to_string(samples) + std::string(" ") + std::to_string(lines));
}

std::string DoqWriter::line(const DoqLine& l) const
{
    std::string text = l.keyword;
    // A quoted empty value still writes its pair of quotes; an unquoted one leaves the keyword
    // alone.
    if (!l.value.empty() || l.quoted)
        text += " " + (l.quoted ? "\"" + l.value + "\"" : l.value);
    if (l.shortLine)
        return " " + text + "*" + m_break;
    // Pads short text and cuts longer text, so that all lines but the short ones are equally long.
    text.resize(kTextColumns, ' ');
    return text + "*" + m_break;
}

std::string DoqWriter::header(bool byteCount) const
{
    std::string out = line({"BEGIN_USGS_DOQ_HEADER"});
    for (const DoqLine& l : m_lines)
        out += line(l);
    const std::string end = line({"END_USGS_HEADER"});
    if (byteCount) {
        // The placeholder "0" works because padding gives the line the same length for any count.
        // With "\n" and no added lines, the total is 3 * 80 = 240.
        const size_t total = out.size() + line({"BYTE_COUNT", "0"}).size() + end.size();
        out += line({"BYTE_COUNT", std::to_string(total)});
    }
    return out + end;
}

std::string DoqWriter::file(const std::string& rows, bool byteCount) const
{
    return header(byteCount) + rows;
}

}  // namespace PixaTest
