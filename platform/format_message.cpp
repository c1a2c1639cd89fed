/*
 * Expands a message text whose inserts are numbered, so arguments can appear in any order or
 * repeatedly. The text is scanned twice: the first pass finds the highest insert number, that many
 * pointer-sized arguments are read into a vector, and the second pass builds the result,
 * formatting inserts with snprintf. The result then goes to a malloc block or to the caller's
 * buffer, and LocalFree releases such a block.
 */
#include "platform/format_message.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The highest insert number the text uses, so that exactly that many arguments are read.
int highestInsert(const char* text)
{
    int highest = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && p[1]) {
            // Steps over the pair, so in %%1 the second percent sign does not begin an insert.
            ++p;
            if (*p >= '1' && *p <= '9') {
                int n = *p - '0';
                if (p[1] >= '0' && p[1] <= '9') {
                    // At most two digits belong to a number: %12 is insert 12, while %123 is
                    // insert 12 followed by a plain 3.
                    n = n * 10 + (*++p - '0');
                }
                highest = std::max(highest, n);
            }
        }
    }
    return highest;
}

void appendInsert(std::string& out, const std::string& conversion, intptr_t value)
{
    const char type = conversion.empty() ? 's' : conversion.back();
    // Only one conversion, no width or precision taken from arguments, no %n: the
    // conversion comes from a message text and must not reach beyond its argument.
    if (conversion.find_first_of("*%n") != std::string::npos) {
        return;
    }
    std::string spec(1, '%');
    spec += conversion.empty() ? std::string("s") : conversion;
    char small[512];
    int n = -1;
    if (type == 's') {
        const char* s = reinterpret_cast<const char*>(value);
        n = std::snprintf(small, sizeof small, spec.c_str(), s ? s : "(null)");
        // snprintf returns the full length even when it cuts the text, so a result of 512 bytes or
        // more is formatted again into a string of that size plus the NUL.
        if (n >= int(sizeof small)) {
            std::string big(size_t(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), spec.c_str(), s ? s : "(null)");
            out.append(big.data(), size_t(n));
            return;
        }
    } else if (std::strchr("diouxXc", type)) {
        n = std::snprintf(small, sizeof small, spec.c_str(), int(value));
    } else if (type == 'p') {
        n = std::snprintf(small, sizeof small, spec.c_str(), reinterpret_cast<void*>(value));
    }
    if (n > 0) {
        out.append(small, std::min(size_t(n), sizeof small - 1));
    }
}

std::string expand(const char* text, bool inserts, const std::vector<intptr_t>& args)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        const char c = *++p;
        if (c == '0') {
            break;
        }
        if (c == 'n') {
            out += '\n';
        } else if (c >= '1' && c <= '9' && inserts) {
            int n = c - '0';
            if (p[1] >= '0' && p[1] <= '9') {
                n = n * 10 + (*++p - '0');
            }
            std::string conversion;
            if (p[1] == '!') {
                const char* end = std::strchr(p + 2, '!');
                if (end) {
                    conversion.assign(p + 2, end);
                    // Leaves p on the closing mark, which the loop's increment then passes;
                    // without a closing mark the conversion stays empty and the exclamation mark
                    // is copied as text.
                    p = end;
                }
            }
            appendInsert(out, conversion, args[size_t(n - 1)]);
        } else if (c >= '1' && c <= '9') {
            // With inserts ignored, %1!d! comes out unchanged: its percent sign and digit here,
            // the rest as ordinary characters.
            out += '%';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

DWORD FormatMessageA(DWORD flags, const void* source, DWORD, DWORD, LPSTR buffer, DWORD size,
                     va_list* args)
{
    const char* text = static_cast<const char*>(source);
    const bool inserts = !(flags & FORMAT_MESSAGE_IGNORE_INSERTS);
    if (!(flags & FORMAT_MESSAGE_FROM_STRING) || !text || !buffer ||
        (inserts && !args && highestInsert(text) > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<intptr_t> values;
    if (inserts && args) {
        // Reading through a copy leaves the caller's list where it was.
        va_list copy;
        va_copy(copy, *args);
        for (int i = highestInsert(text); i > 0; --i) {
            values.push_back(va_arg(copy, intptr_t));
        }
        va_end(copy);
    }
    const std::string out = expand(text, inserts, values);
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char* block = static_cast<char*>(std::malloc(out.size() + 1));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, out.c_str(), out.size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return DWORD(out.size());
    }
    // The NUL needs a byte as well: 5 characters fit a size of 6 but not 5.
    if (out.size() >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return DWORD(out.size());
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}
