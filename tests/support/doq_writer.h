#pragma once
// DOQ files for the tests (no public program writes them): a keyword header of 80-column
// lines, BEGIN_USGS_DOQ_HEADER first and END_USGS_HEADER last, followed by the rows.

#include <string>
#include <utility>
#include <vector>

namespace PixaTest {

struct DoqLine {
    DoqLine(std::string keyword_, std::string value_ = {}, bool quoted_ = false, bool shortLine_ = false)
        : keyword(std::move(keyword_)), value(std::move(value_)), quoted(quoted_), shortLine(shortLine_)
    {
    }

    std::string keyword;
    // Written after the keyword and a blank; quoted when asked.
    std::string value;
    bool quoted = false;
    // A line that begins with a blank and ends at its asterisk instead of column 78.
    bool shortLine = false;
};

class DoqWriter {
public:
    // lineBreak is "\n" or "\r\n".
    explicit DoqWriter(std::string lineBreak = "\n") : m_break(std::move(lineBreak)) {}

    DoqWriter& add(const std::string& keyword, const std::string& value = {});
    DoqWriter& addQuoted(const std::string& keyword, const std::string& value);
    // A blank-led short line of this text.
    DoqWriter& addShort(const std::string& text);
    // The keywords a reader needs for rows: RASTER_ORDER, BAND_ORGANIZATION, BAND_CONTENT
    // (BLACK&WHITE, or RED, GREEN and BLUE), BITS_PER_PIXEL 8 and SAMPLES_AND_LINES.
    DoqWriter& addLayout(int samples, int lines, bool rgb, const std::string& organization = "BIP");

    // One 80-column line (81 bytes with CR LF).
    std::string line(const DoqLine& line) const;
    // The header: BEGIN line, the lines added, BYTE_COUNT when asked (the header's own
    // length), END line.
    std::string header(bool byteCount = false) const;
    // The header followed by the rows.
    std::string file(const std::string& rows, bool byteCount = false) const;

private:
    std::string m_break;
    std::vector<DoqLine> m_lines;
};

}  // namespace PixaTest
