// Format: the original platform's printf grammar (16-bit wide text under %S, %ls and %C,
// the size prefixes h, l, F, N and L), which glibc reads otherwise, formatted here one
// conversion at a time, each bounded, with arguments taken at their real types.

#include "strings/vexi_cstring.h"

#include "platform/format_message.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What parse learned of one conversion. estimate and format both parse the same text, each with
// its own copy of the arguments, so both take the same arguments in the same order.
struct Conversion {
    std::string flags;
    int width = 0;
    // -1 stands for no precision, unlike 0: "%.0s" writes nothing. A negative '*' precision is
    // kept and so also counts as none.
    int precision = -1;
    bool narrow = false;  // 'h'
    bool wide = false;    // 'l' or 'w'
    bool longLong = false;
    char type = 0;
    const char* end = nullptr;  // behind the conversion character
};

// Gives 0 when no digit follows, so "%.f" has precision 0. Clamping at each step keeps the next
// multiplication from overflowing; a longer number ends as INT_MAX.
int readNumber(const char*& p)
{
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = std::min<long long>(n * 10 + (*p++ - '0'), INT_MAX);
    }
    return int(n);
}

// Reads the conversion behind a '%' (p points past it), taking '*' widths from args.
Conversion parse(const char* p, va_list* args)
{
    Conversion c;
    for (; std::strchr("#-+0 ", *p) && *p; ++p) {
        c.flags += *p;
    }
    if (*p == '*') {
        c.width = va_arg(*args, int);
        // -5 becomes the flag '-' and width 5; INT_MIN has no positive counterpart. Later code
        // relies on a width that is never negative.
        if (c.width < 0) {
            c.flags += '-';
            c.width = c.width == INT_MIN ? INT_MAX : -c.width;
        }
        ++p;
    } else {
        c.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            c.precision = va_arg(*args, int);
            ++p;
        } else {
            c.precision = readNumber(p);
        }
    }
    // The longer prefixes come first; otherwise "lld" would read as a wide 'l' with a second 'l'
    // as its type.
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        c.longLong = true;
        p += 3;
    } else if (p[0] == 'l' && p[1] == 'l') {
        c.longLong = true;
        p += 2;
    } else if (*p == 'h') {
        c.narrow = true;
        ++p;
    } else if (*p == 'l' || *p == 'w') {
        c.wide = true;
        ++p;
    } else if (*p == 'F' || *p == 'N' || *p == 'L') {
        ++p;
    }
    c.type = *p;
    // In a format that breaks off inside a conversion, end stays on the NUL, so the callers' loops
    // stop there.
    c.end = *p ? p + 1 : p;
    return c;
}

bool wideText(const Conversion& c)
{
    return (c.type == 'S' && !c.narrow) || (c.type == 's' && c.wide);
}

bool wideChar(const Conversion& c)
{
    return (c.type == 'C' && !c.narrow) || (c.type == 'c' && c.wide);
}

std::string fromWide(const char16_t* wide, size_t units)
{
    std::string out(units * 2 + 1, '\0');
    // The unit count leaves out the NUL, so the converted length does too. A failed conversion
    // gives 0 and thus an empty string.
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, int(units), out.data(), int(out.size()),
                                      nullptr, nullptr);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

size_t wideLength(const char16_t* wide)
{
    size_t n = 0;
    while (wide[n]) {
        ++n;
    }
    return n;
}

// The estimate of the text's size, walking the format as the size is promised to callers.
int estimate(const char* format, va_list given)
{
    va_list args;
    // The caller's list stays unread, so FormatV can pass the same one to estimate and then to
    // format.
    va_copy(args, given);
    long long total = 0;
    for (const char* p = format; *p;) {
        if (*p != '%' || p[1] == '%') {
            const size_t step = *p == '%' ? 2 : (IsDBCSLeadByte(BYTE(*p)) && p[1] ? 2 : 1);
            total += *p == '%' ? 1 : (long long)step;
            p += step;
            continue;
        }
        const long long hashes = std::count(p + 1, p + 1 + std::strspn(p + 1, "#-+0 "), '#');
        Conversion c = parse(p + 1, &args);
        total += 2 * hashes;
        const long long precision = std::max(c.precision, 0);
        long long item = 0;
        switch (c.type) {
        case 'c': case 'C':
            (void)va_arg(args, int);
            item = 2;
            break;
        case 's': case 'S': {
            if (wideText(c)) {
                const char16_t* w = va_arg(args, const char16_t*);
                item = w ? std::max<long long>(1, (long long)wideLength(w)) : 6;
            } else {
                const char* s = va_arg(args, const char*);
                item = s ? std::max<long long>(1, (long long)std::strlen(s)) : 6;
            }
            break;
        }
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            c.longLong ? (void)va_arg(args, long long) : (void)va_arg(args, int);
            item = std::max(32LL, c.width + precision);
            break;
        case 'p':
            (void)va_arg(args, void*);
            item = std::max(32LL, c.width + precision);
            break;
        case 'e': case 'f': case 'g': case 'G': case 'E': case 'a': case 'A':
            (void)va_arg(args, double);
            // E, a and A add nothing, yet their argument is taken so that the next conversion
            // reads its own. FormatV covers the shortfall.
            item = c.type == 'E' || c.type == 'a' || c.type == 'A' ? 0 : std::max(128LL, c.width + precision);
            break;
        case 'n':
            (void)va_arg(args, int*);
            break;
        default:
            break;
        }
        if (std::strchr("cCsS", c.type) && c.type) {
            // Precision caps the item after width has raised it: "%10.3s" with five letters goes
            // from 5 to 10 to 3, though formatText writes 10 bytes. The total is a hint, not a
            // bound.
            item = std::max<long long>(item, c.width);
            if (c.precision >= 0 && item >= c.precision) {
                item = c.precision;
            }
        }
        total += item;
        p = c.end;
    }
    va_end(args);
    return int(std::min<long long>(total, INT_MAX));
}

// snprintf of one conversion, whatever its length.
template <typename T>
void append(std::string& out, const std::string& spec, T value)
{
    char small[256];
    // snprintf returns the full length even when it cuts the text. Up to 255 bytes fit in small
    // beside the NUL; a longer value is printed again straight into out, with a spare byte for the
    // NUL that the last resize drops.
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) {
        return;
    }
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    const size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::snprintf(out.data() + at, size_t(n) + 1, spec.c_str(), value);
    out.resize(at + size_t(n));
}

// Rebuilds the conversion for the host's snprintf, with the length the caller names instead of the
// parsed prefix: "%-8I64d" becomes "%-8lld". A '*' is already a number here, so the result takes
// just one argument.
std::string spec(const Conversion& c, const char* length, char type)
{
    std::string s(1, '%');
    s += c.flags;
    if (c.width > 0) {
        s += std::to_string(c.width);
    }
    if (c.precision >= 0) {
        s += '.';
        s += std::to_string(c.precision);
    }
    s += length;
    s += type;
    return s;
}

void formatText(std::string& out, const Conversion& c, const char* text, size_t length)
{
    // Precision cuts the text, width pads it; by hand, since the text has its length.
    if (c.precision >= 0) {
        length = std::min(length, size_t(c.precision));
    }
    // Width 6 and precision 3 turn "abcdef" into three blanks and "abc". The flag '0' fills with
    // zeros but gives way to '-'.
    const size_t pad = size_t(c.width) > length ? size_t(c.width) - length : 0;
    const bool left = c.flags.find('-') != std::string::npos;
    const char fill = !left && c.flags.find('0') != std::string::npos ? '0' : ' ';
    if (!left) {
        out.append(pad, fill);
    }
    out.append(text, length);
    if (left) {
        out.append(pad, ' ');
    }
}

std::string format(const char* fmt, va_list given)
{
    va_list args;
    va_copy(args, given);
    std::string out;
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        Conversion c = parse(p + 1, &args);
        p = c.end;
        switch (c.type) {
        case 'c': case 'C': {
            const int v = va_arg(args, int);
            if (wideChar(c)) {
                const char16_t w = char16_t(v);
                const std::string t = fromWide(&w, 1);
                formatText(out, Conversion{c.flags, c.width, -1}, t.data(), t.size());
            } else {
                // Precision is left out, so "%.0c" still writes its character; a zero character
                // goes in as a NUL byte.
                const char ch = char(v);
                formatText(out, Conversion{c.flags, c.width, -1}, &ch, 1);
            }
            break;
        }
        case 's': case 'S':
            if (wideText(c)) {
                const char16_t* w = va_arg(args, const char16_t*);
                const std::string t = w ? fromWide(w, wideLength(w)) : std::string("(null)");
                formatText(out, c, t.data(), t.size());
            } else {
                const char* s = va_arg(args, const char*);
                s = s ? s : "(null)";
                formatText(out, c, s, c.precision >= 0 ? strnlen(s, size_t(c.precision)) : std::strlen(s));
            }
            break;
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            if (c.longLong) {
                append(out, spec(c, "ll", c.type), va_arg(args, long long));
            } else {
                // Without ll or I64 the value is an int, "%ld" included, so a 64-bit long needs
                // one of those prefixes.
                append(out, spec(c, "", c.type), va_arg(args, int));
            }
            break;
        case 'p':
            append(out, spec(c, "", 'p'), va_arg(args, void*));
            break;
        case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
            append(out, spec(c, "", c.type), va_arg(args, double));
            break;
        case 'n':
            // Writes the count nowhere: a format must not write through its arguments.
            (void)va_arg(args, int*);
            break;
        case 0:
            break;
        default:
            // An unknown character is written bare and takes no argument of its own: "%y" gives
            // "y".
            out += c.type;
            break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace

void VexiCString::FormatV(const char* fmt, va_list args)
{
    if (!fmt) {
        Empty();
        return;
    }
    const int size = estimate(fmt, args);
    // The whole text is built before GetBuffer touches this string, so fmt or an argument may
    // point into the string being assigned.
    const std::string text = format(fmt, args);
    // The estimate is the buffer the text gets; a text the estimate fell short of gets a
    // larger one, so nothing is written past it.
    if (text.size() > size_t(INT_MAX)) {
        Empty();
        return;
    }
    // The copy includes the NUL, so it relies on GetBuffer leaving room for one beyond the length
    // asked for. ReleaseBuffer then sets the true length: "%d" with 7 asks for 32 but holds one
    // character.
    char* buffer = GetBuffer(std::max(size, int(text.size())));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    ReleaseBuffer(int(text.size()));
}

void VexiCString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void VexiCString::Format(HINSTANCE module, unsigned id, ...)
{
    VexiCString fmt;
    fmt.LoadStringA(module, id);
    va_list args;
    va_start(args, id);
    FormatV(fmt, args);
    va_end(args);
}

void VexiCString::FormatMessageV(const char* fmt, va_list* args)
{
    char* text = nullptr;
    // fmt follows the FormatMessage grammar, with inserts such as %1, not the printf one above.
    // Here the function allocates the text itself and stores its address through the buffer
    // argument, hence the cast of &text.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, fmt,
                                     0, 0, reinterpret_cast<LPSTR>(&text), 0, args);
    // A failed format leaves the string empty rather than reading an unset result.
    if (n == 0 || !text) {
        Empty();
    } else {
        *this = text;
    }
    // Freed after the assignment, which still reads from it. LocalFree accepts a null pointer, so
    // the failed case needs no branch.
    LocalFree(text);
}

void VexiCString::FormatMessageA(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatMessageV(fmt, &args);
    va_end(args);
}

void VexiCString::FormatMessageA(HINSTANCE module, unsigned id, ...)
{
    VexiCString fmt;
    fmt.LoadStringA(module, id);
    va_list args;
    va_start(args, id);
    FormatMessageV(fmt, &args);
    va_end(args);
}
