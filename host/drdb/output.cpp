#include "host/drdb/output.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/rx_builtin_p.h"

namespace {

bool g_capture = false;
std::string g_captured;
bool g_lineOpen = false;  // the last text printed did not end its line
std::uint64_t g_printed = 0;

// What a node owns follows from the kind of value its type carries: a text or a chunk. A
// selection filter's conditional operator (-4) and every extended-data code of 1000-1009
// but the chunk carry texts too, which the command language copies into its chains.
short kindOf(short type)
{
    if (type >= RTNONE)
        return type;
    if (type == -4 || (type >= 1000 && type <= 1009 && type != kResbufBinaryChunk))
        return RTSTR;
    return drdbDxfValueType(type);
}
bool ownsText(short type) { return kindOf(type) == RTSTR; }
bool ownsChunk(short type) { return kindOf(type) == kResbufBinaryChunk; }

}  // namespace

int drutPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    drrx::noteEvent("print", text);
    g_printed += text.size();
    // Modules start their messages with a line break, to begin a line of their own: on a
    // line the console has just begun it would only leave that line empty.
    const size_t dropped = !g_lineOpen && !text.empty() && text[0] == '\n' ? 1 : 0;
    if (g_capture)
        g_captured += text;
    else
        std::fwrite(text.data() + dropped, 1, text.size() - dropped, stdout);
    if (!text.empty())
        g_lineOpen = text.back() != '\n';
    return length;
}

void drutEndLine(const char* ending)
{
    if (g_lineOpen)
        drutPrintf("%s\n", ending ? ending : "");
}

void hosttest::captureCommandLine(bool capture) { g_capture = capture; }
std::string hosttest::commandLineText() { return g_captured; }
std::uint64_t hosttest::printedCount() { return g_printed; }
void hosttest::clearCommandLine() { g_captured.clear(); }

resbuf* drutNewRb(int type)
{
    auto* node = static_cast<resbuf*>(std::calloc(1, sizeof(resbuf)));
    if (node)
        node->restype = static_cast<short>(type);
    return node;
}

int drutRelRb(resbuf* chain)
{
    while (chain) {
        resbuf* next = chain->rbnext;
        if (ownsText(chain->restype))
            std::free(chain->resval.rstring);
        else if (ownsChunk(chain->restype))
            std::free(chain->resval.rbinary.buf);
        std::free(chain);
        chain = next;
    }
    return RTNORM;
}

char* drutNewString(const char* text) { return text ? strdup(text) : nullptr; }
void drutDelString(char* text) { std::free(text); }
