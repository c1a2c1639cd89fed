/*
 * Checks the texts, copies, handlers and allocation behaviour of the Exception family. The global
 * allocation operators are replaced here with counting versions, and the out-of-memory test
 * compares the shared counter before and after a block of constructions and copies. Most
 * comparisons go through a helper that turns a null message into "(null)", so that a missing text
 * can be compared like any other string. Pointer comparisons are used where it matters whether two
 * exceptions share one text or hold separate ones.
 */
#include "mrsid/kit/exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

using namespace Nimbrel;

// Counts what this program allocates, so that a test can show that something allocates
// nothing. The deletes stay out of line: the compiler would otherwise see free() take a
// block from a new expression and warn about the pairing it cannot see is ours.
namespace {
// Atomic because operator new may run on several threads at once. Its constant initialiser makes
// it ready before the constructors of other globals start allocating.
std::atomic<long> g_allocations{0};
}

// Replaces the allocator for the whole test program, not just this file. The array form forwards
// here, so an array allocation is counted once.
void* operator new(std::size_t size)
{
    ++g_allocations;
    // malloc(0) may return null, which would look like failure here and throw; a zero-byte request
    // therefore asks for one byte.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

// Must be replaced together with the throwing form, or nothrow allocations would go uncounted.
// Failure is reported by returning null, since noexcept forbids throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

__attribute__((noinline)) void operator delete(void* block) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete[](void* block) noexcept
{
    std::free(block);
}

// The sized forms ignore the size, because free() needs nothing but the address that malloc
// returned.
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// Constructing a std::string from a null pointer is undefined, so null is mapped to a visible
// marker first. The text is copied, so the result outlives a temporary exception.
std::string messageOf(const Exception& e)
{
    return e.getMessage() ? e.getMessage() : "(null)";
}

// The factory returns Exception by value, so a derived object made by a row is sliced to the base.
// The expected message therefore also has to survive that conversion.
struct MessageCase {
    const char* name;
    std::function<Exception()> make;
    std::string message;
};

}  // namespace

TEST(KitExceptions, EveryFormCarriesItsMessage)
{
    // The forms of IOException differ in layout. A kind alone is appended to this general text
    // after a space, while a detail drops the general text and follows the kind's own message. The
    // unknown kind 7 has no message of its own, which leaves the trailing space.
    const std::string io = "[4][2210]An I/O problem has occurred.";
    const MessageCase cases[] = {
        {"default", [] { return Exception(); }, "(null)"},
        {"text", [] { return Exception("plain"); }, "plain"},
        {"null text", [] { return Exception(static_cast<const char*>(nullptr)); }, "(null)"},
        {"string", [] { return Exception(std::string("from string")); }, "from string"},
        {"status", [] { return Exception(uint32_t(0x01000001)); }, "[4][2002]Failure"},
        {"null pointer", [] { return NullPointerException(); }, "[4][2004]Null pointer exception"},
        {"interrupt", [] { return Interrupt(); }, "[4][2006]Program interrupt encountered"},
        {"out of memory", [] { return OutOfMemoryException(); }, "[4][2003]Out of memory"},
        {"invalid argument", [] { return InvalidArgumentException(); },
         "[4][2005]Invalid argument passed to function"},
        {"invalid argument detail", [] { return InvalidArgumentException("level"); },
         "[4][2334]Invalid argument passed to function: level."},
        {"unimplemented", [] { return UnimplementedException(); }, "[4][2200]Unimplemented method."},
        {"unimplemented detail", [] { return UnimplementedException("seek"); },
         "[4][2201]Unimplemented method: seek."},
        {"unimplemented at", [] { return UnimplementedException("nb_imageDecoder", 107); },
         "[4][2202]Unimplemented method - file:nb_imageDecoder line:107."},
        {"unsupported feature", [] { return UnsupportedFeatureException(); },
         "[4][2203]Unsupported feature."},
        {"unsupported feature detail", [] { return UnsupportedFeatureException("tiles"); },
         "[4][2204]Unsupported feature: tiles."},
        {"io", [] { return IOException(); }, io},
        {"io write", [] { return IOException(IOException::kWrite); },
         io + " [4][4002]Cannot write file."},
        {"io close", [] { return IOException(IOException::kClose); },
         io + " [4][4005]Cannot close file."},
        {"io find", [] { return IOException(IOException::kFind); }, io + " [4][4006]Cannot find file."},
        {"io kind 7", [] { return IOException(7); }, io + " "},
        {"io detail", [] { return IOException("header", IOException::kRead); },
         "[4][4001]Cannot read file. header"},
        {"io detail open", [] { return IOException("a.sid", IOException::kOpen); },
         "[4][4003]Cannot open file. a.sid"},
        {"data format", [] { return DataFormatException(); }, "[4][2205]Invalid data format."},
        {"data format detail", [] { return DataFormatException("bad marker"); },
         "[4][2205]Invalid data format. bad marker"},
        {"version", [] { return UnsupportedVersionException(); }, "[4][2207]Unsupported version."},
        {"version detail", [] { return UnsupportedVersionException("1.9"); },
         "[4][2207]Unsupported version. 1.9"},
        {"image format", [] { return UnsupportedImageFormatException(); },
         "[4][2208]Unsupported image format."},
        {"image format detail", [] { return UnsupportedImageFormatException("x"); },
         "[4][2208]Unsupported image format. x"},
        {"image data", [] { return InvalidImageDataException(); }, "[4][2209]Invalid image data."},
        {"image data detail", [] { return InvalidImageDataException("y"); },
         "[4][2209]Invalid image data. y"},
        {"geometry", [] { return GeometryException("formatted"); }, "formatted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(c.make()), c.message) << c.name;
}

TEST(KitExceptions, CopiesKeepMessageAndKind)
{
    const IOException original("detail", IOException::kOpen);
    const IOException copy = original;
    EXPECT_EQ(copy.getKind(), IOException::kOpen);
    EXPECT_EQ(messageOf(copy), messageOf(original));
    EXPECT_NE(copy.getMessage(), original.getMessage()) << "each copy owns its text";

    // A null message has to stay null through copying, and assigning it must clear the old text
    // instead of leaving "old" behind.
    Exception none;
    Exception copied(none);
    EXPECT_EQ(copied.getMessage(), nullptr);
    Exception target("old");
    target = none;
    EXPECT_EQ(target.getMessage(), nullptr);

    Exception self("kept");
    Exception& alias = self;
    // An assignment that released its own text before copying from the source would lose "kept"
    // here.
    self = alias;
    EXPECT_EQ(messageOf(self), "kept");
    self.setMessage(nullptr);
    EXPECT_EQ(self.getMessage(), nullptr);
}

TEST(KitExceptions, HandlersCatchThroughTheFamily)
{
    try {
        // If the handler's type did not match, the exception would leave the test body and be
        // reported as a failure.
        throw UnsupportedVersionException("2.0");
    } catch (const DataFormatException& e) {
        EXPECT_EQ(messageOf(e), "[4][2207]Unsupported version. 2.0");
    }
    try {
        throw IOException(IOException::kRead);
    } catch (const Exception& e) {
        // Catching by reference keeps the dynamic type, so the cast back to IOException succeeds.
        // A handler that caught by value would see a sliced Exception.
        EXPECT_NE(dynamic_cast<const IOException*>(&e), nullptr);
    }
}

TEST(KitExceptions, OutOfMemoryAllocatesNothingAndCopiesShareTheCatalogueText)
{
    const long before = g_allocations.load();
    {
        // The inner scope puts the destructors inside the counted span too. Construction, copying,
        // assignment and slicing to the base are all covered.
        OutOfMemoryException e;
        OutOfMemoryException copy(e);
        OutOfMemoryException assigned;
        assigned = copy;
        Exception sliced(e);
        // Equal pointers, not merely equal texts, show that the copies share one string. The
        // IOException copies above have to differ in exactly this respect.
        EXPECT_EQ(copy.getMessage(), e.getMessage());
        EXPECT_EQ(sliced.getMessage(), e.getMessage());
        EXPECT_EQ(assigned.getMessage(), e.getMessage());
    }
    EXPECT_EQ(g_allocations.load(), before);
    try {
        throw OutOfMemoryException();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2003]Out of memory");
    }
}

// The expected text is 31 characters of prefix, 3000 of detail and a closing full stop, 3032 in
// all. Comparing it whole shows that neither the detail nor the full stop is cut off.
TEST(KitExceptions, DetailsLongerThanTheMessageBufferAreKeptWhole)
{
    const std::string detail(3000, 'x');
    const std::string message = messageOf(UnimplementedException(detail.c_str()));
    EXPECT_EQ(message, "[4][2201]Unimplemented method: " + detail + ".");
    // A null detail counts as empty text, so the colon, the space and the full stop remain.
    EXPECT_EQ(messageOf(InvalidArgumentException(nullptr)),
              "[4][2334]Invalid argument passed to function: .");
}
