#pragma once
// What the harnesses of the object enabler's records share: the stop on a broken round
// trip, the reader of the input's bytes, exchange groups made of them, and the host with
// the enabler started over a working drawing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "enabler/module/application.h"
#include "host/drdb/database.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/services.h"

namespace fuzzrecord {

// Says what broke and stops, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Reads what the bytes give, as far as they go; false at their end.
struct Input {
    const std::uint8_t* data;
    size_t size;
    size_t at = 0;
    bool take(void* out, size_t n)
    {
        if (size - at < n)
            return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
};

// Exchange groups from the input until it ends: a byte choosing the group code among
// groups, then its value (texts and chunks a length byte and the bytes, points two
// doubles, anything else four bytes).
template <size_t N>
void appendGroups(DrDbDxfMemoryFiler& filer, Input input, const short (&groups)[N])
{
    std::uint8_t choice = 0;
    while (input.take(&choice, 1)) {
        DrDbDxfMemoryFiler::Item item{groups[choice % N], 0, {}, 0, {}};
        item.type = drdbDxfValueType(item.code);
        if (item.type == RTSTR || item.type == kResbufBinaryChunk) {
            std::uint8_t length = 0;
            if (!input.take(&length, 1))
                return;
            item.text.resize(length);
            if (!input.take(item.text.data(), length))
                return;
        } else if (item.type == RT3DPOINT) {
            if (!input.take(item.values, 2 * sizeof(double)))
                return;
        } else if (!input.take(&item.integer, sizeof item.integer)) {
            return;
        }
        filer.appendItem(std::move(item));
    }
}

// The enabler loaded over a new working drawing, settings read from nowhere so that each
// takes its default, and the command line captured; the drawing stays for the process.
inline DrDbDatabase* startEnabler()
{
    setenv("VEXI_REGISTRY_ROOT", "/nonexistent-registry-of-the-harness", 1);
    hosttest::captureCommandLine(true);
    auto* drawing = new DrDbDatabase;
    hosttest::servicesAnswers().workingDatabase = drawing;
    VexiPixaDefImpApplication::loadModule(false, true);
    if (!VexiPixaDefImpApplication::definitionOverrideInstalled())
        fail("the enabler did not start");
    return drawing;
}

}  // namespace fuzzrecord
