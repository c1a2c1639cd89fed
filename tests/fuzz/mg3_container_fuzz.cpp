// Generation 3 containers from any bytes: the element sequence read into a packet
// database with every handler, every object loaded and dumped, and the container written
// back. Lengths in the input must never allocate more than the input backs, nor read past
// it; a container that reads is written back, and what is written reads again to the
// same elements and writes the same bytes.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Nimbrel;

std::unique_ptr<Mg3PacketDatabase> newDatabase()
{
    auto database = std::make_unique<Mg3PacketDatabase>();
    database->init();
    database->addHandler(std::make_unique<Mg3HeaderHandler>());
    database->addHandler(std::make_unique<Mg3Mg2ImageHandler>());
    database->addHandler(std::make_unique<Mg3PlanesetHandler>());
    return database;
}

std::vector<uint8_t> contentOf(KernelStream& stream)
{
    std::vector<uint8_t> bytes(std::size_t(kernelStreamLength(stream)));
    stream.seek(0, kSeekFromStart);
    if (!bytes.empty() && stream.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        std::abort();
    return bytes;
}

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Unloaded proxies copy their windows, so a container that reads always writes.
void rewrite(Mg3PacketDatabase& database)
{
    std::unique_ptr<KernelStream> first(newKernelMemoryStream());
    check(database.write(*first) == 0, "an unloaded container writes");
    const std::vector<uint8_t> written = contentOf(*first);

    KernelBufferStream again;
    again.setBuffer(const_cast<uint8_t*>(written.data()), uint32_t(written.size()));
    auto reread = newDatabase();
    check(reread->read(again) == 0, "what was written reads");
    check(reread->countObjects() == database.countObjects(), "the same elements");
    std::unique_ptr<KernelStream> second(newKernelMemoryStream());
    check(reread->write(*second) == 0, "what was read again writes");
    check(contentOf(*second) == written, "the second writing is the first");
}

void loadDumpAndWrite(Mg3PacketDatabase& database)
{
    for (DBObjectProxy* proxy : database.roots()) {
        Mg3DbObject* object = nullptr;
        if (proxy->getObject(object, true) != 0)
            continue;
        try {
            (void)object->dump();
        } catch (const Exception&) {
            // a value without a name
        }
        std::unique_ptr<KernelStream> out(newKernelMemoryStream());
        try {
            proxy->write(*out);
        } catch (const UnimplementedException&) {
            // loaded Planesets are not written
        }
    }
    (void)database.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    KernelBufferStream stream;
    stream.setBuffer(bytes.data(), uint32_t(bytes.size()));
    auto database = newDatabase();
    if (database->read(stream) == 0)
        rewrite(*database);
    loadDumpAndWrite(*database);
    return 0;
}
