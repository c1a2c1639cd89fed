/*
 * A multibyte string that shares its text until someone writes. The object is one pointer to the
 * text, with a header in front that holds the reference count, the length and the room. Copying
 * raises the count; methods that change the text first get a block of their own through
 * CopyBeforeWrite, AllocBeforeWrite or GetBuffer, then set length and NUL together. Empty strings
 * point to one static block that is neither counted nor freed. Lengths and positions are in bytes,
 * while searches go through the multibyte routines so as not to match half a character.
 */
#include "strings/vexi_cstring.h"

#include "platform/com/bstr.h"
#include "platform/mbcs.h"
#include "platform/modules.h"
#include "strings/text_bytes.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The shared empty buffer: a header that says "never count, never free" by its values,
// and the NUL behind it.
struct {
    // The text is expected right behind the header, so nul has to follow it directly.
    VexiCStringData header{-1, 0, 0};
    char nul = 0;
} emptyBuffer;

bool isShared(const VexiCStringData* d)
{
    // Recognised by its values rather than by its address; the zero room tells it from a real
    // block with a count of -1.
    return d->nRefs == -1 && d->nDataLength == 0 && d->nAllocLength == 0;
}

// The count is a plain integer in the header; this view makes adding and subtracting atomic for
// strings that share a block.
std::atomic_ref<int32_t> refs(VexiCStringData* d) { return std::atomic_ref<int32_t>(d->nRefs); }

using VexiTextBytes::isText;

// Lengths are kept as int, so a longer text is cut at INT_MAX.
int textLength(const char* p) { return int(std::min<size_t>(std::strlen(p), INT_MAX)); }

using VexiTextBytes::u;

}  // namespace

const VexiCString& VexiCString::emptyString()
{
    static const VexiCString empty;
    return empty;
}

void VexiCString::Init() { m_pchData = emptyBuffer.header.data(); }

// Overwrites the pointer without releasing the old block, so the caller must have released or
// saved it. For n of 5 the text part takes 6 bytes, and the first 5 are not yet set.
void VexiCString::AllocBuffer(int n)
{
    if (n <= 0) {
        Init();
        return;
    }
    auto* d = static_cast<VexiCStringData*>(::operator new(sizeof(VexiCStringData) + size_t(n) + 1));
    d->nRefs = 1;
    d->nDataLength = n;
    d->nAllocLength = n;
    d->data()[n] = '\0';
    m_pchData = d->data();
}

void VexiCString::Release(VexiCStringData* d)
{
    if (isShared(d)) {
        return;
    }
    // fetch_sub returns the old count: from 2 one holder remains, from 1 the block goes. A real
    // block with a negative count has a single owner and is freed at once.
    if (refs(d).fetch_sub(1) - 1 <= 0) {
        ::operator delete(d);
    }
}

void VexiCString::Release()
{
    Release(GetData());
    Init();
}

void VexiCString::CopyBeforeWrite()
{
    VexiCStringData* d = GetData();
    // A block with one holder is written in place. Otherwise the text is copied with its NUL, and
    // this string's share in the old block is given up after the copy.
    if (d->nRefs > 1) {
        AllocBuffer(d->nDataLength);
        std::memcpy(m_pchData, d->data(), size_t(d->nDataLength) + 1);
        Release(d);
    }
}

void VexiCString::AllocBeforeWrite(int n)
{
    VexiCStringData* d = GetData();
    // Unlike CopyBeforeWrite this loses the text when it has to allocate, so it suits callers that
    // overwrite the whole of it.
    if (d->nRefs > 1 || n > d->nAllocLength) {
        Release();
        AllocBuffer(n);
    }
}

void VexiCString::AllocCopy(VexiCString& dest, int count, int first, int extra) const
{
    // The target must not hold a block, as its pointer is simply replaced. Room asked for with
    // extra is left unset.
    const int n = count + extra;
    if (n == 0) {
        dest.Init();
        return;
    }
    dest.AllocBuffer(n);
    std::memcpy(dest.m_pchData, m_pchData + first, size_t(count));
}

void VexiCString::AssignCopy(int n, const char* p)
{
    AllocBeforeWrite(n);
    // An empty text empties a buffer the string keeps (the shared empty one needs nothing).
    if (!isShared(GetData())) {
        if (n > 0) {
            // The source may lie inside this same buffer, as when a string is assigned its own
            // tail, so the ranges can overlap.
            std::memmove(m_pchData, p, size_t(n));
        }
        GetData()->nDataLength = n;
        m_pchData[n] = '\0';
    }
}

void VexiCString::ConcatCopy(int length1, const char* text1, int length2, const char* text2)
{
    // Added in 64 bits, since two int lengths can exceed an int. The throw comes before the
    // pointer is changed, so the string keeps its text.
    const long long total = (long long)length1 + length2;
    if (total == 0) {
        Init();
        return;
    }
    if (total > INT_MAX) {
        throw std::bad_alloc();
    }
    AllocBuffer(int(total));
    std::memcpy(m_pchData, text1, size_t(length1));
    std::memcpy(m_pchData + length1, text2, size_t(length2));
}

void VexiCString::ConcatInPlace(int n, const char* p)
{
    if (n == 0) {
        return;
    }
    VexiCStringData* d = GetData();
    // With length 5 and room 8, adding 3 bytes stays in place, while adding 4 makes a new block of
    // exactly 9.
    if (d->nRefs <= 1 && (long long)d->nDataLength + n <= d->nAllocLength) {
        std::memmove(m_pchData + d->nDataLength, p, size_t(n));
        d->nDataLength += n;
        m_pchData[d->nDataLength] = '\0';
        return;
    }
    // The old text (which p may point into) is dropped only after the copy.
    ConcatCopy(d->nDataLength, d->data(), n, p);
    Release(d);
}

VexiCString::VexiCString() { Init(); }

VexiCString::VexiCString(const VexiCString& other)
{
    // A count of 0 or more may be shared. A negative one forbids sharing and leads to a real copy,
    // or to the static block for an empty string.
    if (other.GetData()->nRefs >= 0) {
        m_pchData = other.m_pchData;
        refs(GetData()).fetch_add(1);
    } else {
        Init();
        *this = other;
    }
}

VexiCString::VexiCString(char ch, int repeat)
{
    Init();
    if (repeat >= 1) {
        AllocBuffer(repeat);
        std::memset(m_pchData, ch, size_t(repeat));
    }
}

VexiCString::VexiCString(const char* text)
{
    Init();
    // Null and values below 0x10000 give an empty string; no resource is loaded here.
    if (isText(text)) {
        AssignCopy(textLength(text), text);
    }
}

VexiCString::VexiCString(const char* text, int length)
{
    Init();
    if (isText(text) && length > 0) {
        // Never past the text's own NUL, whatever length says.
        AssignCopy(int(strnlen(text, size_t(length))), text);
    }
}

VexiCString::VexiCString(const unsigned char* text)
{
    Init();
    *this = reinterpret_cast<const char*>(text);
}

VexiCString::VexiCString(const unsigned short* wide)
{
    Init();
    *this = wide;
}

VexiCString::~VexiCString() { Release(GetData()); }

const VexiCString& VexiCString::operator=(const VexiCString& other)
{
    // Catches self-assignment and strings that already share a block, where there is nothing to
    // change.
    if (m_pchData == other.m_pchData) {
        return *this;
    }
    // Text is copied if either side has a block that must not be shared; otherwise this string
    // joins the other's block. An empty source has count -1 and takes the copying path, which
    // leaves an empty text.
    if ((GetData()->nRefs < 0 && !isShared(GetData())) || other.GetData()->nRefs < 0) {
        AssignCopy(other.GetLength(), other.m_pchData);
    } else {
        Release();
        m_pchData = other.m_pchData;
        refs(GetData()).fetch_add(1);
    }
    return *this;
}

const VexiCString& VexiCString::operator=(char ch)
{
    AssignCopy(1, &ch);
    return *this;
}

const VexiCString& VexiCString::operator=(const char* text)
{
    if (!isText(text)) {
        AssignCopy(0, nullptr);
        return *this;
    }
    AssignCopy(textLength(text), text);
    return *this;
}

const VexiCString& VexiCString::operator=(const unsigned char* text)
{
    return *this = reinterpret_cast<const char*>(text);
}

const VexiCString& VexiCString::operator=(const unsigned short* wide)
{
    size_t n = 0;
    while (wide && wide[n]) {
        ++n;
    }
    if (n == 0) {
        Empty();
        return *this;
    }
    // Two bytes are set aside per wide unit, so the doubled count has to fit an int.
    if (n > INT_MAX / 2) {
        throw std::bad_alloc();
    }
    AllocBeforeWrite(int(n * 2));
    const int written = WideCharToMultiByte(CP_THREAD_ACP, 0, reinterpret_cast<const WCHAR*>(wide),
                                            int(n), m_pchData, int(n * 2), nullptr, nullptr);
    // A failed conversion returns 0 and leaves an empty text. ReleaseBuffer then measures the
    // length up to this NUL.
    m_pchData[std::max(written, 0)] = '\0';
    ReleaseBuffer(-1);
    return *this;
}

const VexiCString& VexiCString::operator+=(const VexiCString& other)
{
    ConcatInPlace(other.GetLength(), other.m_pchData);
    return *this;
}

const VexiCString& VexiCString::operator+=(char ch)
{
    ConcatInPlace(1, &ch);
    return *this;
}

const VexiCString& VexiCString::operator+=(const char* text)
{
    if (isText(text)) {
        ConcatInPlace(textLength(text), text);
    }
    return *this;
}

VexiCString operator+(const VexiCString& a, const VexiCString& b)
{
    VexiCString s;
    s.ConcatCopy(a.GetLength(), a, b.GetLength(), b);
    return s;
}

VexiCString operator+(const VexiCString& a, const char* b)
{
    VexiCString s;
    // Null is joined as an empty text.
    s.ConcatCopy(a.GetLength(), a, b ? textLength(b) : 0, b ? b : "");
    return s;
}

VexiCString operator+(const char* a, const VexiCString& b)
{
    VexiCString s;
    s.ConcatCopy(a ? textLength(a) : 0, a ? a : "", b.GetLength(), b);
    return s;
}

VexiCString operator+(const VexiCString& a, char b)
{
    VexiCString s;
    s.ConcatCopy(a.GetLength(), a, 1, &b);
    return s;
}

VexiCString operator+(char a, const VexiCString& b)
{
    VexiCString s;
    s.ConcatCopy(1, &a, b.GetLength(), b);
    return s;
}

void VexiCString::SetAt(int i, char ch)
{
    // Other strings sharing the block must not see the change. The index has to lie inside the
    // text.
    CopyBeforeWrite();
    m_pchData[i] = ch;
}

void VexiCString::Empty()
{
    // A string that is already empty keeps its block, so room reserved earlier is still there.
    if (GetLength() != 0) {
        Release();
    }
}

namespace {
int indexOf(const char* text, const unsigned char* found)
{
    return found ? int(found - u(text)) : -1;
}
}  // namespace

// The character is read as an unsigned byte; a value such as 0xE4 would otherwise reach the search
// as a negative number.
int VexiCString::Find(char ch) const { return indexOf(m_pchData, _mbschr(u(m_pchData), u(&ch)[0])); }
int VexiCString::Find(const char* text) const
{
    return isText(text) ? indexOf(m_pchData, _mbsstr(u(m_pchData), u(text))) : -1;
}
int VexiCString::FindOneOf(const char* set) const
{
    return isText(set) ? indexOf(m_pchData, _mbspbrk(u(m_pchData), u(set))) : -1;
}
int VexiCString::ReverseFind(char ch) const { return indexOf(m_pchData, _mbsrchr(u(m_pchData), u(&ch)[0])); }
// A null or id-like argument compares as an empty text.
int VexiCString::Compare(const char* text) const { return _mbscmp(u(m_pchData), u(isText(text) ? text : "")); }
int VexiCString::CompareNoCase(const char* text) const { return _mbsicmp(u(m_pchData), u(isText(text) ? text : "")); }
int VexiCString::Collate(const char* text) const { return _mbscoll(u(m_pchData), u(isText(text) ? text : "")); }
int VexiCString::CollateNoCase(const char* text) const { return _mbsicoll(u(m_pchData), u(isText(text) ? text : "")); }

VexiCString VexiCString::Mid(int first) const { return Mid(first, INT_MAX); }

VexiCString VexiCString::Mid(int first, int count) const
{
    const int length = GetLength();
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first > length) {
        return VexiCString();
    }
    // Cuts the range to the text: for abcdef, first 4 and count 10 leave 2 bytes, ef. Positions
    // are bytes, so they should fall between whole characters.
    count = std::min(count, length - first);
    // The whole text is returned as a shared copy, without a new block.
    if (first == 0 && count == length) {
        return *this;
    }
    VexiCString s;
    AllocCopy(s, count, first, 0);
    return s;
}

VexiCString VexiCString::Left(int n) const { return Mid(0, std::clamp(n, 0, GetLength())); }

VexiCString VexiCString::Right(int n) const
{
    n = std::clamp(n, 0, GetLength());
    return Mid(GetLength() - n, n);
}

VexiCString VexiCString::SpanIncluding(const char* set) const
{
    return Left(isText(set) ? int(_mbsspn(u(m_pchData), u(set))) : 0);
}

VexiCString VexiCString::SpanExcluding(const char* set) const
{
    // Without a set nothing is excluded and the whole text comes back, whereas SpanIncluding gives
    // an empty one.
    return Left(isText(set) ? int(_mbscspn(u(m_pchData), u(set))) : GetLength());
}

void VexiCString::MakeUpper()
{
    CopyBeforeWrite();
    _mbsupr(u(m_pchData));
}

void VexiCString::MakeLower()
{
    CopyBeforeWrite();
    _mbslwr(u(m_pchData));
}

void VexiCString::MakeReverse()
{
    CopyBeforeWrite();
    _mbsrev(u(m_pchData));
}

void VexiCString::CharToOemA()
{
    CopyBeforeWrite();
    ::CharToOemA(m_pchData, m_pchData);
    // The conversion worked on the raw buffer, so the length is measured again.
    ReleaseBuffer(-1);
}

void VexiCString::OemToCharA()
{
    CopyBeforeWrite();
    ::OemToCharA(m_pchData, m_pchData);
    ReleaseBuffer(-1);
}

void VexiCString::TrimRight()
{
    CopyBeforeWrite();
    char* last = nullptr;
    // Goes forward from the start, because a trail byte cannot be told from the end. last marks
    // the start of the current run of spaces and is cleared by the next other character: in ab,
    // two spaces, c, two spaces it is 2, then null, then 5, the new length.
    for (char* p = m_pchData; *p; p = reinterpret_cast<char*>(_mbsinc(u(p)))) {
        if (_ismbcspace(u(p)[0])) {
            if (!last) {
                last = p;
            }
        } else {
            last = nullptr;
        }
    }
    if (last) {
        *last = '\0';
        GetData()->nDataLength = int(last - m_pchData);
    }
}

void VexiCString::TrimLeft()
{
    CopyBeforeWrite();
    const char* p = m_pchData;
    while (_ismbcspace(u(p)[0])) {
        ++p;
    }
    if (p != m_pchData) {
        const int length = GetLength() - int(p - m_pchData);
        // One byte more than the new length, to take the NUL along: two spaces and ab give length
        // 2 and move 3 bytes.
        std::memmove(m_pchData, p, size_t(length) + 1);
        GetData()->nDataLength = length;
    }
}

char* VexiCString::GetBuffer(int minLength)
{
    VexiCStringData* d = GetData();
    // Gives a block of its own with at least minLength bytes of room and keeps the text. After
    // writing into it the caller must call ReleaseBuffer, or the stored length no longer fits the
    // text.
    if (d->nRefs > 1 || minLength > d->nAllocLength) {
        const int length = d->nDataLength;
        AllocBuffer(std::max(minLength, length));
        std::memcpy(m_pchData, d->data(), size_t(length) + 1);
        // AllocBuffer set the length to the full room; the text itself is still as long as before.
        GetData()->nDataLength = length;
        Release(d);
    }
    return m_pchData;
}

void VexiCString::ReleaseBuffer(int newLength)
{
    CopyBeforeWrite();
    VexiCStringData* d = GetData();
    // A length beyond the block (or none given) is taken from the text, and never read
    // past the block's end.
    if (newLength < 0 || newLength > d->nAllocLength) {
        newLength = int(strnlen(m_pchData, size_t(d->nAllocLength)));
    }
    // The static empty block serves many strings and must not be written, not even with its own
    // values.
    if (isShared(d)) {
        return;
    }
    d->nDataLength = newLength;
    m_pchData[newLength] = '\0';
}

char* VexiCString::GetBufferSetLength(int newLength)
{
    newLength = std::max(newLength, 0);
    GetBuffer(newLength);
    if (!isShared(GetData())) {
        // Bytes between the old text and the new length are unset until the caller fills them.
        GetData()->nDataLength = newLength;
        m_pchData[newLength] = '\0';
    }
    return m_pchData;
}

void VexiCString::FreeExtra()
{
    VexiCStringData* d = GetData();
    if (d->nDataLength < d->nAllocLength) {
        VexiCString s;
        AllocCopy(s, d->nDataLength, 0, 0);
        // The old block goes to the temporary, whose destructor gives up this string's share in
        // it.
        std::swap(m_pchData, s.m_pchData);
    }
}

BOOL VexiCString::LoadStringA(HINSTANCE module, unsigned id)
{
    int ask = 767;
    int use = 384;
    int loaded = 0;
    for (;;) {
        loaded = afxLoadString(module, id, GetBuffer(ask), unsigned(use));
        // A result within 2 bytes of the limit may have been cut, so the load is repeated with
        // more room: 381 bytes pass at 384, while 382 go round again at 512. A missing text loads
        // 0 and ends the loop at once.
        if (use - loaded > 2) {
            break;
        }
        ask += 256;
        use += 128;
    }
    ReleaseBuffer(-1);
    return loaded > 0;
}

BSTR VexiCString::AllocSysString() const
{
    // The first call counts the wide units, the second fills them in. The caller owns the result
    // and frees it with SysFreeString; it is null if the allocation failed.
    const int units = MultiByteToWideChar(CP_ACP, 0, m_pchData, GetLength(), nullptr, 0);
    BSTR s = SysAllocStringLen(nullptr, UINT(std::max(units, 0)));
    if (s && units > 0) {
        MultiByteToWideChar(CP_ACP, 0, m_pchData, GetLength(), s, units);
    }
    return s;
}

BSTR VexiCString::SetSysString(BSTR* target) const
{
    // The new string is made before the old one is freed. If that fails, the target ends up null.
    BSTR s = AllocSysString();
    SysFreeString(*target);
    *target = s;
    return s;
}

BOOL afxIsValidString(const char* p, int n)
{
    if (!p) {
        return FALSE;
    }
    // Page by page up to the NUL or n bytes, so the test never reads what it has not
    // found readable.
    for (size_t i = 0; n < 0 || i < size_t(n); ++i) {
        // Testing one byte is enough for its page, as access is granted by whole pages; the scan
        // then stays inside that page.
        if (IsBadReadPtr(p + i, 1)) {
            return FALSE;
        }
        if (p[i] == '\0') {
            break;
        }
        // Bytes left in the page: an address ending in 0xFF0 has 16.
        const size_t page = 4096 - (reinterpret_cast<uintptr_t>(p + i) & 4095);
        const size_t limit = n < 0 ? page : std::min(page, size_t(n) - i);
        const size_t run = strnlen(p + i, limit);
        if (run < limit) {
            break;
        }
        // Together with the loop's own step this lands on the first byte of the next page, or on
        // n.
        i += run - 1;
    }
    return TRUE;
}

BOOL afxIsValidString(const unsigned short* p, int n)
{
    if (!p) {
        return FALSE;
    }
    // Tests unit by unit up to a zero or n units; a negative n sets no limit.
    for (size_t i = 0; n < 0 || i < size_t(n); ++i) {
        if (IsBadReadPtr(p + i, sizeof *p)) {
            return FALSE;
        }
        if (p[i] == 0) {
            break;
        }
    }
    return TRUE;
}

int afxLoadString(HINSTANCE module, unsigned id, char* buffer, unsigned size)
{
    if (!buffer || size == 0) {
        return 0;
    }
    const int n = ::LoadStringA(module, id, buffer, int(std::min<unsigned>(size, INT_MAX)));
    // A text that is not found leaves an empty string in the buffer, so the caller can read it
    // without looking at the result.
    if (n <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n;
}
