/*
 * Edits and examines text that mixes one-byte and two-byte characters. The c methods turn a
 * character index into a byte index with CharToByteIndex and mostly hand over to their b
 * counterparts, which first move a trail byte index to its lead byte. Deletions, insertions and
 * string replacements then meet in replaceBytes, which resizes the text in place. Indexes that fit
 * no character pass through the conversions as negative numbers or as the length, and inRange
 * turns them away.
 */
#include "strings/mb_string.h"

#include "strings/text_bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
using VexiTextBytes::u;
}  // namespace

int CMbString::GetByteNum() const { return GetLength(); }
int CMbString::GetCharNum() const { return int(_mbslen(u(m_pchData))); }

// Out of range answers 0, so callers may ask about i - 1 or i + 1 without a check of their own.
// The scan from the start makes the cost grow with i.
int CMbString::bIsLead(int i) const
{
    return inRange(i) && _ismbslead(u(m_pchData), u(m_pchData) + i) ? 1 : 0;
}

int CMbString::bIsTrail(int i) const
{
    return inRange(i) && _ismbstrail(u(m_pchData), u(m_pchData) + i) ? 1 : 0;
}

// A trail byte whose value also lies in the lead range answers 1 here, so this test is meaningful
// only at the start of a character.
int CMbString::bIsLeadRange(int i) const { return inRange(i) && IsDBCSLeadByte(BYTE(m_pchData[i])) ? 1 : 0; }

// With the bytes 61 82 A0 62 in code page 932, character 2 is found by stepping 0, 1, 3: the
// answer is byte 3. A lead byte at the very end counts as one byte.
int CMbString::CharToByteIndex(int c) const
{
    if (c < 1) {
        return c;
    }
    if (c >= GetCharNum()) {
        return GetLength();
    }
    int b = 0;
    for (; c > 0 && b < GetLength(); --c) {
        b += bIsLeadRange(b) && b + 1 < GetLength() ? 2 : 1;
    }
    return b;
}

// A trail byte gives the character it belongs to: in 61 82 A0 62, byte 2 gives 1, because the step
// from 1 to 3 passes it.
int CMbString::ByteToCharIndex(int b) const
{
    if (b < 1) {
        return b;
    }
    if (b >= GetLength()) {
        return GetCharNum();
    }
    int chars = 0;
    for (int at = 0;;) {
        const int next = at + (bIsLeadRange(at) && at + 1 < GetLength() ? 2 : 1);
        if (next > b) {
            return chars;
        }
        ++chars;
        at = next;
    }
}

int CMbString::bGetCharNext(int i) const
{
    if (!inRange(i)) {
        return -1;
    }
    int next = i + 1;
    if (bIsTrail(next)) {
        ++next;
    }
    return inRange(next) ? next : -1;
}

// From a trail byte, i - 1 is the lead byte of the same character, so the first test steps over
// it; the second moves from the previous character's trail byte to its lead byte.
int CMbString::bGetCharPrev(int i) const
{
    if (!inRange(i)) {
        return -1;
    }
    int prev = i - 1;
    if (bIsLead(prev)) {
        --prev;
    }
    if (bIsTrail(prev)) {
        --prev;
    }
    return prev < 0 ? -1 : prev;
}

// Replaces n bytes at i by length bytes of text, in the string's own buffer, the tail
// moved with one block move.
void CMbString::replaceBytes(int i, int n, const char* text, int length)
{
    const VexiCString keep(text, length);  // text may point into this string
    const int old = GetLength();
    // Summed in 64 bits, since the new length may exceed an int; such a replacement leaves the
    // text unchanged.
    const long long total = (long long)old - n + length;
    if (total > INT_MAX) {
        return;
    }
    // The buffer must hold the longer of both texts, as the old tail is still read from it when
    // the text shrinks.
    char* p = GetBuffer(int(std::max<long long>(total, old)));
    // The extra byte carries the terminator along. Putting 3 bytes in place of 1 at index 2 of
    // "abcdef" moves 4 bytes, "def" and its terminator, from 3 to 5.
    std::memmove(p + i + length, p + i + n, size_t(old - i - n) + 1);
    std::memcpy(p + i, static_cast<const char*>(keep), size_t(keep.GetLength()));
    ReleaseBuffer(int(total));
}

int CMbString::bDelete(int i, int n)
{
    if (!inRange(i) || n < 1) {
        return n;
    }
    // Moving the start back takes one more byte, so the end stays put: bDelete(2, 1) on 61 82 A0
    // 62 removes bytes 1 and 2 and answers 2.
    if (bIsTrail(i)) {
        --i;
        ++n;
    }
    if ((long long)i + n > GetLength()) {
        n = GetLength() - i;
    } else if (bIsLead(i + n - 1)) {
        ++n;
    }
    replaceBytes(i, n, "", 0);
    return n;
}

int CMbString::bDelete(int i) { return bDelete(i, 1); }

CMbString CMbString::bLeft(int n) const { return Left(n > 0 && bIsLead(n - 1) ? n + 1 : n); }

CMbString CMbString::bRight(int n) const
{
    // The cut lies at GetLength() - n; when that is a trail byte, one more byte brings in its lead
    // byte.
    return Right(n > 0 && n <= GetLength() && bIsTrail(GetLength() - n) ? n + 1 : n);
}

CMbString CMbString::bMid(int first) const
{
    first = std::max(first, 0);
    return Mid(bIsTrail(first) ? first - 1 : first);
}

CMbString CMbString::bMid(int first, int count) const
{
    first = std::max(first, 0);
    if (inRange(first) && count >= 1) {
        if (bIsTrail(first)) {
            --first;
            // Keeps the end where the caller put it after the start moved back.
            ++count;
        }
        if ((long long)first + count >= GetLength()) {
            count = GetLength() - first;
        } else if (bIsLead(first + count - 1)) {
            ++count;
        }
    }
    return Mid(first, count);
}

char* CMbString::bGetBufferSetLength(int n)
{
    if (n < 1) {
        n = 0;
    } else if (n < GetLength() && bIsLead(n - 1)) {
        ++n;
    }
    return GetBufferSetLength(n);
}

void CMbString::bSetAt(int i, char ch)
{
    if (!inRange(i)) {
        return;
    }
    i = leadOf(i);
    // A two-byte character shrinks to one byte, which moves the tail; a one-byte character is
    // overwritten in place.
    if (bIsLeadRange(i) && i + 1 < GetLength()) {
        replaceBytes(i, 2, &ch, 1);
    } else {
        SetAt(i, ch);
    }
}

void CMbString::bSetAt(int i, const char* text)
{
    if (!inRange(i) || !text) {
        return;
    }
    i = leadOf(i);
    replaceBytes(i, bIsLead(i) ? 2 : 1, text, int(std::min<size_t>(std::strlen(text), INT_MAX)));
}

void CMbString::bInsert(int i, char ch)
{
    if (inRange(i)) {
        replaceBytes(leadOf(i), 0, &ch, 1);
    }
}

void CMbString::bInsert(int i, const char* text)
{
    if (inRange(i) && text) {
        replaceBytes(leadOf(i), 0, text, int(std::min<size_t>(std::strlen(text), INT_MAX)));
    }
}

void CMbString::bMakeLower(int i)
{
    if (inRange(i)) {
        i = leadOf(i);
        // Separates this string from its copies before the system call writes into the text, which
        // would otherwise change them too.
        CopyBeforeWrite();
        CharLowerBuffA(m_pchData + i, bIsLeadRange(i) && i + 1 < GetLength() ? 2 : 1);
    }
}

void CMbString::bMakeUpper(int i)
{
    if (inRange(i)) {
        i = leadOf(i);
        CopyBeforeWrite();
        CharUpperBuffA(m_pchData + i, bIsLeadRange(i) && i + 1 < GetLength() ? 2 : 1);
    }
}

int CMbString::bCompare(int i, char ch) const
{
    // A two-byte character never equals a single char, so it gets the same 255 as a bad index.
    if (!inRange(i) || bIsLead(i) || bIsTrail(i)) {
        return 255;
    }
    return int(static_cast<signed char>(m_pchData[i])) - int(static_cast<signed char>(ch));
}

int CMbString::bCompare(int i, const char* text) const
{
    if (!inRange(i) || !text) {
        return 255;
    }
    i = leadOf(i);
    // Only as many bytes as text has are compared, so 0 means that the string continues with text
    // at i, not that it ends there.
    return _mbsnbcmp(u(m_pchData + i), u(text), std::strlen(text));
}

int CMbString::bIsTab(int i) const { return inRange(i) && m_pchData[i] == '\t' ? 1 : 0; }
int CMbString::bFind(char ch) const { return Find(ch); }

int CMbString::cFind(const char* text) const
{
    const int b = Find(text);
    return b < 0 ? -1 : ByteToCharIndex(b);
}

CMbString CMbString::cLeft(int n) const
{
    if (n <= 0) {
        return CMbString();
    }
    return n >= GetCharNum() ? *this : CMbString(Left(CharToByteIndex(n)));
}

// An n above the character count gives a negative start, which bMid raises to 0: the whole text
// comes back.
CMbString CMbString::cRight(int n) const { return n < 1 ? CMbString() : cMid(GetCharNum() - n); }
CMbString CMbString::cMid(int first) const { return bMid(CharToByteIndex(first)); }

CMbString CMbString::cMid(int first, int count) const
{
    // Cuts the tail first, so that cLeft can count its characters from the tail's own start.
    return CMbString(Mid(CharToByteIndex(first))).cLeft(count);
}

int CMbString::cDelete(int first, int count)
{
    const int b = CharToByteIndex(first);
    const CMbString rest = bMid(b);
    // The count is converted within the rest, since the bytes it covers depend on the characters
    // there. The answer of cDelete is therefore in bytes.
    const int bytes = count <= 0 ? 0 : rest.CharToByteIndex(count);
    return bDelete(b, bytes);
}

int CMbString::cDelete(int i) { return cDelete(i, 1); }
char* CMbString::cGetBufferSetLength(int n) { return bGetBufferSetLength(CharToByteIndex(n)); }
void CMbString::cSetAt(int i, char ch) { bSetAt(CharToByteIndex(i), ch); }
void CMbString::cSetAt(int i, const char* text) { bSetAt(CharToByteIndex(i), text); }
void CMbString::cInsert(int i, char ch) { bInsert(CharToByteIndex(i), ch); }
void CMbString::cInsert(int i, const char* text) { bInsert(CharToByteIndex(i), text); }
void CMbString::cMakeLower(int i) { bMakeLower(CharToByteIndex(i)); }
void CMbString::cMakeUpper(int i) { bMakeUpper(CharToByteIndex(i)); }
int CMbString::cCompare(int i, char ch) const { return bCompare(CharToByteIndex(i), ch); }
int CMbString::cCompare(int i, const char* text) const { return bCompare(CharToByteIndex(i), text); }
int CMbString::cIsTab(int i) const { return bIsTab(CharToByteIndex(i)); }

int CMbString::Delete(const char* text, int count)
{
    if (!text || !*text) {
        return 0;
    }
    int done = 0;
    // Each search starts again from the beginning, so matches formed by a deletion go too:
    // deleting "ab" from "aabb" leaves "ab", then nothing, and answers 2. A negative count sets no
    // limit.
    for (int at; done != count && (at = Find(text)) >= 0; ++done) {
        bDelete(at, int(std::strlen(text)));
    }
    return done;
}

int CMbString::Delete(char ch, int count)
{
    int done = 0;
    for (int at; done != count && (at = Find(ch)) >= 0; ++done) {
        bDelete(at);
    }
    return done;
}

int CMbString::Replace(char from, char to, int count)
{
    // Handled apart because the loop below would find the same character again after each
    // replacement.
    if (from == to) {
        // Nothing changes; each occurrence counts once, up to count.
        int n = 0;
        for (const char* p = m_pchData; n != count && (p = reinterpret_cast<const char*>(_mbschr(u(p), BYTE(from)))) && *p; ++p) {
            ++n;
        }
        return n;
    }
    int done = 0;
    for (int at; done != count && (at = Find(from)) >= 0; ++done) {
        bSetAt(at, to);
    }
    return done;
}

int CMbString::Replace(const char* from, const char* to, int count)
{
    if (!from || !*from) {
        return 0;
    }
    to = to ? to : "";
    const int fromLength = int(std::strlen(from));
    const int toLength = int(std::strlen(to));
    int done = 0;
    for (int start = 0; done != count && start <= GetLength(); ++done) {
        const unsigned char* hit = _mbsstr(u(m_pchData + start), u(from));
        if (!hit) {
            break;
        }
        const int at = int(hit - u(m_pchData));
        replaceBytes(at, fromLength, to, toLength);
        // Continues behind the inserted text, so a replacement that contains from is not replaced
        // again: "a" to "aa" turns "aa" into "aaaa" and answers 2.
        start = at + toLength;
    }
    return done;
}

// Each tab becomes the same number of blanks, whatever its column.
int CMbString::ExpandTab(int width, int count)
{
    const VexiCString blanks(' ', width);
    return Replace("\t", blanks, count);
}

int CMbString::ExpandTab(int width) { return ExpandTab(width, -1); }

// Answers the CT_CTYPE1 bits of the character at i, or 0 for an index out of range or a failed
// system call.
int CMbString::charType(int i) const
{
    if (!inRange(i)) {
        return 0;
    }
    i = leadOf(i);
    WORD types[2] = {0, 0};
    const int n = bIsLeadRange(i) && i + 1 < GetLength() ? 2 : 1;
    return GetStringTypeA(LOCALE_USER_DEFAULT, CT_CTYPE1, m_pchData + i, n, types) ? types[0] : 0;
}

// These tests answer the masked bit itself, not 1: bIsDigit gives 4 for '7'. Compare the result
// with 0 only.
int CMbString::bIsUpper(int i) const { return charType(i) & C1_UPPER; }
int CMbString::bIsLower(int i) const { return charType(i) & C1_LOWER; }
int CMbString::bIsDigit(int i) const { return charType(i) & C1_DIGIT; }
int CMbString::bIsWhiteSpace(int i) const { return charType(i) & C1_SPACE; }
int CMbString::bIsPunct(int i) const { return charType(i) & C1_PUNCT; }
int CMbString::bIsControl(int i) const { return charType(i) & C1_CNTRL; }
int CMbString::bIsBlank(int i) const { return charType(i) & C1_BLANK; }
int CMbString::bIsXDigit(int i) const { return charType(i) & C1_XDIGIT; }
int CMbString::bIsAlpha(int i) const { return charType(i) & C1_ALPHA; }
int CMbString::bIsAlnum(int i) const { return charType(i) & (C1_ALPHA | C1_DIGIT) ? 1 : 0; }
// The range check is needed because charType answers 0 for a bad index, which would otherwise pass
// as printable.
int CMbString::bIsPrintable(int i) const { return inRange(i) && !(charType(i) & C1_CNTRL) ? 1 : 0; }
int CMbString::cIsUpper(int i) const { return bIsUpper(CharToByteIndex(i)); }
int CMbString::cIsLower(int i) const { return bIsLower(CharToByteIndex(i)); }
int CMbString::cIsDigit(int i) const { return bIsDigit(CharToByteIndex(i)); }
int CMbString::cIsWhiteSpace(int i) const { return bIsWhiteSpace(CharToByteIndex(i)); }
int CMbString::cIsPunct(int i) const { return bIsPunct(CharToByteIndex(i)); }
int CMbString::cIsControl(int i) const { return bIsControl(CharToByteIndex(i)); }
int CMbString::cIsBlank(int i) const { return bIsBlank(CharToByteIndex(i)); }
int CMbString::cIsXDigit(int i) const { return bIsXDigit(CharToByteIndex(i)); }
int CMbString::cIsAlpha(int i) const { return bIsAlpha(CharToByteIndex(i)); }
int CMbString::cIsAlnum(int i) const { return bIsAlnum(CharToByteIndex(i)); }
int CMbString::cIsPrintable(int i) const { return bIsPrintable(CharToByteIndex(i)); }
