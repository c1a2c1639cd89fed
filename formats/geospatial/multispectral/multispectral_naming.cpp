/*
 * Works out the set type, reference name, bucket and band of a band file from its base name, the
 * file name without directory and extension. detectFileSetType settles the naming rule for a whole
 * group of files; the functions of that rule then cut a code or number out of each base name and
 * turn it into a display name and a number. Codes are put in capitals before they are compared, so
 * the tables must hold capitals. The functions keep no state between calls.
 */
#include "formats/geospatial/multispectral/multispectral_naming.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/format_string.h"
#include "formats/framework/module_functions.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {

namespace {

// Given for a code that no table knows; it is larger than every number in the tables below.
constexpr int kUnknownNumber = 9999;
constexpr int kUnknownText = 18115;
constexpr int kGenericBucketText = 18105;
constexpr int kGenericBandText = 18106;
constexpr size_t kMostFormatted = 256;

// Each code here also has an entry in the bucket and band tables of its kind, so a name that
// passes the name test does not end up as unknown.
constexpr const char* kLandsatCodes[] = {"B10", "B20", "B30", "B40", "B50", "B61", "B62", "B70", "B80"};
constexpr const char* kIkonosCodes[] = {"RED", "GRN", "BLU", "NIR", "PAN"};

// Landsat 7: "L7", 7 digits, "_", 11 digits, "_": the band code starts here.
constexpr size_t kLandsatCodeAt = 22;
// 2 + 7 + 1 + 11 = 21: the part before the second underscore, which the bands of one scene share.
constexpr size_t kLandsatReferenceLength = 21;

struct CodeEntry {
    const char* code;
    int number;
    int textId;
};

// The four colour codes share bucket 1, while PAN has bucket 0 to itself.
constexpr CodeEntry kIkonosBuckets[] = {
    {"RED", 1, 18200}, {"GRN", 1, 18200}, {"BLU", 1, 18200}, {"NIR", 1, 18200}, {"PAN", 0, 18201}};
constexpr CodeEntry kLandsatBuckets[] = {{"B10", 0, 18300}, {"B20", 0, 18300}, {"B30", 0, 18300},
                                         {"B40", 0, 18300}, {"B50", 0, 18300}, {"B70", 0, 18300},
                                         {"B61", 1, 18301}, {"B62", 1, 18301}, {"B80", 2, 18302}};
constexpr CodeEntry kIkonosBands[] = {
    {"BLU", 1, 18212}, {"GRN", 2, 18211}, {"RED", 3, 18210}, {"NIR", 4, 18213}, {"PAN", 0, 18214}};
// The numbers run on through the buckets in bucket order, 0 to 5, then 6 and 7, then 8. That is
// why B70 comes before B61 and B62.
constexpr CodeEntry kLandsatBands[] = {{"B10", 0, 18310}, {"B20", 1, 18311}, {"B30", 2, 18312},
                                       {"B40", 3, 18313}, {"B50", 4, 18314}, {"B70", 5, 18317},
                                       {"B61", 6, 18315}, {"B62", 7, 18316}, {"B80", 8, 18318}};

// Unlike std::isdigit, this does not depend on the locale and accepts negative char values, which
// the bytes of multibyte names can have.
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Names keep their multibyte characters; only the ASCII letters the rules look for change.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Tests for word at that position, not for equality of the whole text. Only the text is put in
// capitals, so word must already be in capitals.
bool equalsIgnoringCase(const std::string& text, size_t at, const char* word)
{
    const size_t n = std::strlen(word);
    return text.size() >= at + n && upper(text.substr(at, n)) == word;
}

// Digits from at; the position after them.
size_t skipDigits(const std::string& text, size_t at)
{
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    // Without a digit at the start position this returns that position unchanged, even when it
    // lies past the end; callers that cut the text there must clamp it.
    return at;
}

template <size_t N>
bool isOneOf(const std::string& code, const char* const (&codes)[N])
{
    return std::any_of(std::begin(codes), std::end(codes), [&](const char* c) { return code == c; });
}

void setText(Pixa::StringBuffer& out, const std::string& text)
{
    // The count includes the terminating null.
    out.set(int(text.size()) + 1, text.c_str(), Pixa::StringBuffer::kMultiByte);
}

// A message text with its one integer insert filled, cut to 256 characters.
void formatNumbered(int textId, int number, Pixa::StringBuffer& out)
{
    Pixa::StringBuffer pattern;
    loadResourceString(textId, pattern);
    FormatString text;
    if (text.setTemplate(pattern) && text.setInt(1, number) && text.getText(out)) {
        const std::string filled = out.c_str();
        // Keeps 255 bytes, which with the terminator make 256.
        if (filled.size() >= kMostFormatted)
            setText(out, filled.substr(0, kMostFormatted - 1));
        return;
    }
    // When the template cannot be filled, the raw message text serves as the name.
    out = pattern;
}

// The Ikonos band code: between the underscore after "po_" and its digits, and the next.
std::string ikonosCode(const std::string& baseName)
{
    // For "po_123_red_000" the digits end at 6, so the code starts at 7, the next underscore is at
    // 10, and the result is "RED". A short name can put start past the end, where substr would
    // throw, hence the test below.
    const size_t start = skipDigits(baseName, 3) + 1;
    const size_t end = baseName.find('_', start);
    return start <= baseName.size() ? upper(baseName.substr(start, end == std::string::npos ? end : end - start))
                                     : std::string();
}

std::string landsatCode(const std::string& baseName)
{
    return baseName.size() > kLandsatCodeAt ? upper(baseName.substr(kLandsatCodeAt)) : std::string();
}

template <size_t N>
void lookUp(const std::string& code, const CodeEntry (&table)[N], Pixa::StringBuffer& name, int& number)
{
    for (const CodeEntry& entry : table)
        if (code == entry.code) {
            number = entry.number;
            loadResourceString(entry.textId, name);
            return;
        }
    number = kUnknownNumber;
    loadResourceString(kUnknownText, name);
}

// The start of the last count characters of a multibyte (UTF-8) text.
size_t lastCharacters(const std::string& text, size_t count)
{
    size_t at = text.size();
    while (count > 0 && at > 0) {
        // Steps back over UTF-8 continuation bytes to the lead byte, so a character is never
        // split. In "a1é", four bytes long, two characters back from the end is position 1.
        --at;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        --count;
    }
    return at;
}

int suffixValue(const std::string& baseName)
{
    // "scene07" gives 7. Without two final digits the answer is -1, which no real suffix can
    // equal.
    const size_t n = baseName.size();
    if (n < 2 || !isAsciiDigit(baseName[n - 2]) || !isAsciiDigit(baseName[n - 1]))
        return -1;
    return (baseName[n - 2] - '0') * 10 + (baseName[n - 1] - '0');
}

}  // namespace

std::string multispectralBaseName(const Pixa::FileSpecifier& file)
{
    std::string path = nativePath(file);
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    // The directory is gone by now, so a dot in a folder name cannot be taken for the extension:
    // "dir.v2/scene01.tif" gives "scene01". Only the last extension is cut.
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        path.erase(dot);
    return path;
}

bool isLandsat7Name(const std::string& baseName)
{
    if (!equalsIgnoringCase(baseName, 0, "L7"))
        return false;
    const size_t firstRun = skipDigits(baseName, 2);
    if (firstRun - 2 != 7 || firstRun >= baseName.size() || baseName[firstRun] != '_')
        return false;
    const size_t secondRun = skipDigits(baseName, firstRun + 1);
    if (secondRun - firstRun - 1 != 11 || secondRun >= baseName.size() || baseName[secondRun] != '_')
        return false;
    // The underscore and a three-character code must end the name, so a match is 21 + 4 = 25
    // characters long and its code sits at kLandsatCodeAt.
    return baseName.size() == secondRun + 4 && isOneOf(upper(baseName.substr(secondRun + 1)), kLandsatCodes);
}

bool isIkonosName(const std::string& baseName)
{
    if (!equalsIgnoringCase(baseName, 0, "PO_"))
        return false;
    const size_t digits = skipDigits(baseName, 3);
    if (digits >= baseName.size() || baseName[digits] != '_')
        return false;
    const size_t code = digits + 1;
    if (baseName.size() < code + 4 || !isOneOf(upper(baseName.substr(code, 3)), kIkonosCodes) ||
        baseName[code + 3] != '_')
        return false;
    // Only digits may follow the last underscore. Both this run and the one after "PO_" may be
    // empty.
    return skipDigits(baseName, code + 4) == baseName.size();
}

MultispectralSetType detectFileSetType(const std::vector<Pixa::FileSpecifier>& files)
{
    std::vector<int> suffixes;
    std::vector<int> kinds;
    for (const Pixa::FileSpecifier& file : files) {
        const std::string base = multispectralBaseName(file);
        suffixes.push_back(suffixValue(base));
        kinds.push_back(isIkonosName(base) ? Ikonos : isLandsat7Name(base) ? Landsat7 : Generic);
    }
    // A special type needs every file to follow the same naming; a mixed group falls through to
    // the suffix rule.
    if (!kinds.empty() && kinds[0] != Generic && std::all_of(kinds.begin(), kinds.end(), [&](int k) { return k == kinds[0]; }))
        return MultispectralSetType(kinds[0]);
    // Suffixes 1, 2, 3 make a Numbered set and 1, 2, 2 a Generic one. Two files without a suffix
    // share -1 and also give Generic, while a single file or an empty list has no pair to clash
    // and gives Numbered.
    for (size_t i = 0; i < suffixes.size(); ++i)
        for (size_t j = i + 1; j < suffixes.size(); ++j)
            if (suffixes[i] == suffixes[j])
                return Generic;
    return Numbered;
}

void baseReferenceName(const std::string& baseName, Pixa::StringBuffer& name)
{
    setText(name, baseName);
}

void ikonosReferenceName(const std::string& baseName, Pixa::StringBuffer& name)
{
    // "po_123_red_000" gives "PO_123". The clamp covers names shorter than three characters, for
    // which skipDigits returns 3.
    setText(name, upper(baseName.substr(0, std::min(baseName.size(), skipDigits(baseName, 3)))));
}

void landsat7ReferenceName(const std::string& baseName, Pixa::StringBuffer& name)
{
    setText(name, upper(baseName.substr(0, std::min(baseName.size(), kLandsatReferenceLength))));
}

void genericBucketName(const std::string&, int runningNumber, Pixa::StringBuffer& name, int& number)
{
    // The base name plays no part here; the caller's running number becomes both the number and
    // the insert in the text.
    number = runningNumber;
    formatNumbered(kGenericBucketText, runningNumber, name);
}

void ikonosBucket(const std::string& baseName, Pixa::StringBuffer& name, int& number)
{
    lookUp(ikonosCode(baseName), kIkonosBuckets, name, number);
}

void landsat7Bucket(const std::string& baseName, Pixa::StringBuffer& name, int& number)
{
    lookUp(landsatCode(baseName), kLandsatBuckets, name, number);
}

void genericBandName(const std::string&, int runningNumber, Pixa::StringBuffer& name, int& number)
{
    number = runningNumber;
    formatNumbered(kGenericBandText, runningNumber, name);
}

void numberedBandName(const std::string& baseName, Pixa::StringBuffer& name, int& number)
{
    // A name of fewer than two characters gives what it has.
    const std::string last = baseName.substr(lastCharacters(baseName, 2));
    // "scene07" gives the name "B07" and the number 7. The number stops at the first character
    // that is not a digit, so "4a" gives 4 and "ab" gives 0; with two characters at most it cannot
    // exceed 99.
    setText(name, "B" + last);
    number = 0;
    for (size_t i = 0; i < last.size() && isAsciiDigit(last[i]); ++i)
        number = number * 10 + (last[i] - '0');
}

void ikonosBandNumber(const std::string& baseName, Pixa::StringBuffer& name, int& number)
{
    lookUp(ikonosCode(baseName), kIkonosBands, name, number);
}

void landsat7BandNumber(const std::string& baseName, Pixa::StringBuffer& name, int& number)
{
    lookUp(landsatCode(baseName), kLandsatBands, name, number);
}

void ikonosMetadataFileName(const std::string& baseName, Pixa::FileSpecifier& out)
{
    // Keeps the underscore after the digits and the original letter case: "po_123_red_000" gives
    // "po_123_metadata.txt". The result has no directory, as the base name has none.
    const size_t kept = std::min(baseName.size(), skipDigits(baseName, 3) + 1);
    const std::string name = baseName.substr(0, kept) + "metadata.txt";
    out = Pixa::FileSpecifier(Pixa::AsciiStringBuffer(name.c_str()), Pixa::FileSpecifier::kPath);
}

}  // namespace PixaFormats
