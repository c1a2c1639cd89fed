// The string library's multibyte editing over any bytes: texts with lone lead bytes,
// trail bytes of a backslash's value and lead-range trail bytes, under the Japanese page
// (or the Western one when the first byte is odd). Nothing may read or write outside the
// text, whatever its indexes and counts.

#include "platform/com/bstr.h"
#include "platform/mbcs.h"
#include "strings/mb_string.h"
#include "strings/vexi_rm_cstring.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    platform::setAnsiCodePage(data[0] & 1 ? 1252 : 932);
    // Exactly the text and its NUL, so a step past the end is caught.
    const size_t n = size - 1;
    std::unique_ptr<char[]> text(new char[n + 1]);
    std::memcpy(text.get(), data + 1, n);
    text[n] = '\0';
    const int k = n > 0 ? int(uint8_t(text[0])) % 8 : 1;

    CMbString s(text.get());
    const int bytes = s.GetByteNum();
    const int chars = s.GetCharNum();
    for (int i = -1; i <= bytes; ++i) {
        (void)s.bIsLead(i);
        (void)s.bIsTrail(i);
        (void)s.ByteToCharIndex(i);
        (void)s.bGetCharNext(i);
        (void)s.bGetCharPrev(i);
        (void)s.bRight(i);
        (void)s.bMid(i, k);
        (void)s.bIsAlnum(i);
        CMbString d(s);
        d.bDelete(i, k);
        CMbString e(s);
        e.bSetAt(i, "\x95\x5c");
    }
    for (int c = -1; c <= chars + 1; ++c) {
        (void)s.cMid(c, k);
        CMbString d(s);
        d.cDelete(c, k);
    }
    CMbString r(s);
    r.Replace("\\", "\x95\x5c\\", -1);
    r.ExpandTab(k);
    r.MakeUpper();
    r.MakeReverse();
    (void)r.Find("\x81");
    BSTR b = r.AllocSysString();
    const VexiCString back(reinterpret_cast<const unsigned short*>(b));
    SysFreeString(b);

    VexiRmCString p(text.get());
    VexiCString field;
    for (int i = 0; i < 4; ++i) {
        p.extractSubString(field, i, '\\');
        p.compareAt(i, text.get());
    }
    p.charCompare(text.get(), field);
    p.addBackslash();
    p.removeBackslash();
    p.removeChar('\\');
    p.multibyteToSinglebyte();
    for (const char* at = text.get() + n; at > text.get(); at = CharPrevA(text.get(), at)) {
    }
    platform::setAnsiCodePage(1252);
    return 0;
}
