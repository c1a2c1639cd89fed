/*
 * Turns status codes into texts by two array lookups. The texts are written as sparse lists of
 * index and text, which placeEntries spreads at compile time into arrays addressed directly by
 * entry index. kCategories then holds a pointer and a size for each array at the position of its
 * category, and getText splits a code into those two positions. All of it is constant, so lookups
 * need neither a lock nor a set-up call. A new text needs an index below the size given for its
 * table.
 */
#include "mrsid/kit/message_catalogue.h"

#include <array>
#include <cstddef>

namespace Nimbrel {
namespace {

// One line of a sparse list. The index alone decides where the text lands, so the order within a
// list does not matter; if an index were repeated, the later text would replace the earlier one.
struct Entry {
    // Covers 0 to 65535, the same range that getText takes from the low bits of a code.
    uint16_t index;
    // Only this pointer is copied into the table, while the literal itself stays where it is.
    // Conversions such as %s are returned as they stand, for whoever formats the text to fill in.
    const char* text;
};

// The tables are constant data laid out by the compiler: there is no first-call build
// for concurrent callers to race on, and no text is ever half there.
template <std::size_t Size, std::size_t Count>
constexpr std::array<const char*, Size> placeEntries(const Entry (&entries)[Count])
{
    // The empty braces set each slot to null, and that is how a gap in a list comes to answer
    // null: kGeneral fills slots 0, 2, 3, 10, 12 and 13 of 14, and the others stay null.
    std::array<const char*, Size> table{};
    // The tables below are constexpr, so an index at or past Size stops the build here instead of
    // writing outside the array.
    for (const Entry& entry : entries)
        table[entry.index] = entry.text;
    return table;
}

// General texts; nothing of the system asks for them.
constexpr Entry kGeneral[] = {
    {0, "[4][1001]MrSID Image"},
    {2, "[4][1003]MG3 Image"},
    {3, "[4][1004]JPEG Image"},
    {10, "[4][1011]%u.%u.%u"},
    {12, "[4][1013]read"},
    {13, "[4][1014]write"},
};

// Kit failures. Only the texts something raises are held; the numbers inside the texts
// are the messages' own and do not follow the index (1:44 holds 2028).
constexpr Entry kFailures[] = {
    {0, "[4][2001]Success"},
    {1, "[4][2002]Failure"},
    {2, "[4][2003]Out of memory"},
    {3, "[4][2004]Null pointer exception"},
    {4, "[4][2005]Invalid argument passed to function"},
    {5, "[4][2006]Program interrupt encountered"},
    {7, "[4][2008]Error: This is a newer MrSID image than this decompression SDK supports. "
        "Please contact Nimbrel (www.example.com) for an update."},
    {8, "[4][2009]Error: Stream does not contain a bonafide MrSID image."},
    {9, "[4][2010]Marker problem encountered.  Possible file corruption."},
    {10, "[4][2011]Unexpected marker byte encountered during decompression.  Possible file "
         "corruption."},
    {11, "[4][2012]Unexpected end of compressed data.  Possible file corruption."},
    {12, "[4][2013]Error decompressing MrSID file. Possible file corruption."},
    {13, "[4][2014]The Color Space is unknown, and not enough information is available to "
         "continue with this image."},
    {14, "[4][2015]Error. Invalid support supplied to MrSIDNavigator constructor."},
    {18, "[4][2019]Error 1 in dth."},
    {24, "[4][2026]Error: invalid image support specified."},
    {25, "[4][2027]Error: Incompatible scale parameter input for image synthesis.\n"
         " scale is greater than the number of zoom levels in the image.\n"},
    {26, "[4][2029]Error 1 in Subband::copy()."},
    {27, "[4][2030]Error 2 in Subband::copy()."},
    {29, "[4][2032]Error 1 in subroutine merge2."},
    {30, "[4][2033]Error 2 in subroutine merge2."},
    {31, "[4][2034]Error 3 in subroutine merge2."},
    {32, "[4][2035]Error 4 in subroutine merge2."},
    {33, "[4][2036]Error 5 in subroutine merge2."},
    {36, "[4][2039]Error 1 in Subband::intersect()."},
    {37, "[4][2040]Error 2 in Subband::intersect()."},
    {38, "[4][2041]Error 3 in Subband::intersect()."},
    {41, "[4][2044]Error 3 in Subband::difference()."},
    {42, "[4][2045]Error 4 in Subband::difference()."},
    {43, "[4][2046]Error 5 in Subband::difference()."},
    {44, "[4][2028]Error: Incompatible scale parameter input for image synthesis.\n"
         " Scale is less than 0 or greater than the number of zoom levels in the image.\n"},
    {66, "[4][2068]Error initializing metadata."},
    {93, "[4][2095]Memory allocation error."},
    {197, "[4][2200]Unimplemented method."},
    {198, "[4][2201]Unimplemented method: %s."},
    {200, "[4][2202]Unimplemented method - file:%s line:%d."},
    {201, "[4][2203]Unsupported feature."},
    {202, "[4][2204]Unsupported feature: %s."},
    {203, "[4][2205]Invalid data format."},
    {205, "[4][2207]Unsupported version."},
    {206, "[4][2208]Unsupported image format."},
    {207, "[4][2209]Invalid image data."},
    {208, "[4][2210]An I/O problem has occurred."},
    {209, "[4][2211]Cannot find transformer for %s to %s."},
    {225, "[4][2227]Error creating file in temp directory %s.  Make sure write permissions are "
          "available and the temp directory is not full."},
    {307, "[4][2309]Error reading metadata offset from %s"},
    {308, "[4][2310]Error reading metadata from %s"},
    {318, "[4][2320]Error 1 in Array2D ctor 3."},
    {319, "[4][2321]Error 1 in Array2D<T>::set_band()."},
    {324, "[4][2326]Error 1 in Array2D::insert()."},
    {325, "[4][2327]Error 2 in Array2D::insert()."},
    {326, "[4][2328]Error 1 in Array2D::BSQIterator.operator+="},
    {332, "[4][2334]Invalid argument passed to function: %s."},
    {346, "[4][2347]An unknown exception has been thrown.%s"},
    {359, "[4][2360]Error constructing rectangle object: %s."},
    {360, "[4][2361]Error constructing an object: Cannot have negative dimensions."},
    {361, "[4][2362]Points do not specify a valid rectangle."},
    {362, "[4][2363]Points are not in the same z plane."},
    {364, "[4][2365]Error seeking to metadata from %s"},
    {367, "[4][2368]Cannot open file."},
    {387, "[4][2379]Error creating temporary file.  Make sure the temp directory is not full or "
          "write protected."},
    {388, "[4][2377]Error: Specified temp directory \"%s\" is not accessible or does not "
          "exist."},
    {389, "[4][2390]Attempt to set range with min > max."},
    {390, "[4][2391]MG3ClassicalMetadata:  Error copying metadata."},
    {391, "[4][2392]Illegal sample type."},
    {392, "[4][2393]Attempt to add incompatible data type to LUT."},
    {393, "[4][2394]LUT index out of bounds."},
    {394, "[4][2395]No transformer registered."},
    {395, "[4][2397]Invalid properties."},
    {402, "[4][2404]Single value MetadataElement must have width, height == 1."},
    {403, "[4][2405]Array MetadataElement must have width > 1, height==1."},
    {404, "[4][2406]Table MetadataElement must have width > 1, height > 1 ."},
    {405, "[4][2407]Illegal dimensionality specified for MetadataElement."},
    {406, "[4][2408]Bad cast in metadata."},
    {414, "[4][2415]Error parsing MrSID stream."},
    {421, "[4][2422]Invalid MrSID Memory Model."},
    {422, "[4][2423]Error reading Classical Metdata Packet."},
    {427, "[4][2428]Invalid Colorspace."},
    {428, "[4][2429]Incompatible source and destination colorspace."},
    {429, "[4][2430]Buffer properties mismatch."},
    {430, "[4][2431]Raster type incompatible with lookup table."},
};

// Entry 0 is the only one getText can find in category 3. Its text has no message number in front,
// and %hd takes a short.
constexpr Entry kFolderScanning[] = {
    {0, "Folder Scanning Error: %hd"},
};

// File and stream texts, in full; entry i holds message 4000 + i up to 4:9 only.
constexpr Entry kFiles[] = {
    {1, "[4][4001]Cannot read file."},
    {2, "[4][4002]Cannot write file."},
    {3, "[4][4003]Cannot open file."},
    {4, "[4][4010]Cannot open file \"%s\" for read."},
    {5, "[4][4005]Cannot close file."},
    {6, "[4][4006]Cannot find file."},
    {7, "[4][4007]Cannot read stream."},
    {8, "[4][4008]Cannot write stream."},
    {9, "[4][4009]Cannot open stream."},
    {11, "[4][4011]Cannot close stream."},
    {12, "[4][4012]Cannot find stream."},
    {13, "[4][4013]Unknown"},
    {16, "[4][4014]Error # %d resolving file specification%s."},
    {17, "[4][4015]Length of file name \"%s\"  exceeds Mac limits."},
    {18, "[4][4016]Error deleting file %s."},
    {19, "[4][4017]Macintosh error # %d deleting file %s\n"},
    {20, "[4][4018]Invalid protocol."},
    {21, "[4][4019]Error finding Macintosh volume info."},
    {22, "[4][4020]Error finding Macintosh working directory info."},
    {23, "[4][4021]Error creating temporary file."},
    {24, "[4][4022]Error creating temporary file in directory %s."},
    {25, "[4][4024]Error: specified temporary directory \"%s\" is not accessible or does not "
         "exist."},
    {26, "[4][4023]Write error. Check that temporary directory is not full."},
    {27, "unknown"},
    {28, "file"},
    {29, "memmap"},
    {30, "memin"},
    {31, "memout"},
    {32, "http"},
    {33, "ftp"},
    {34, "mailto"},
};

// The size is at least the highest index in the list plus one: 13 is the last general entry, hence
// 14.
constexpr auto kGeneralTable = placeEntries<14>(kGeneral);
// The list ends at 430, so slots 431 to 451 are null and answer just like an index past the end.
constexpr auto kFailureTable = placeEntries<452>(kFailures);
constexpr auto kFolderScanningTable = placeEntries<1>(kFolderScanning);
// The last entry is 34, hence 35 slots; 0, 10, 14 and 15 are null.
constexpr auto kFileTable = placeEntries<35>(kFiles);

// Drops the array's length from its type, so that tables of different sizes can stand side by side
// in kCategories.
struct Table {
    // Borrowed from one of the constexpr arrays above, which live as long as the program; null for
    // a category without a table.
    const char* const* entries;
    // Counts all slots, the null ones included. It is 0 for a category without a table, so no
    // index passes the bound there.
    std::size_t size;
};

// The result points into the argument, so the array must outlive it; the tables at namespace scope
// do.
template <std::size_t Size>
constexpr Table tableOf(const std::array<const char*, Size>& table)
{
    return {table.data(), Size};
}

// The position is the category number, so the empty braces at 2 must stay to keep folder scanning
// at 3 and files at 4. Positions 5 to 15 are left empty as well. There are 16 because the category
// field of a code has four bits.
constexpr Table kCategories[16] = {
    tableOf(kGeneralTable), tableOf(kFailureTable), {}, tableOf(kFolderScanningTable),
    tableOf(kFileTable),
};

}  // namespace

const char* MessageCatalogue::getText(uint32_t code)
{
    // The mask keeps the position within the 16 slots whatever the code. Bits 28 to 31 are
    // dropped, so 0x11000003 finds the same text as 0x01000003.
    const Table& table = kCategories[(code >> 24) & 15];
    // Bits 16 to 23 play no part either: 0x01050003 also means entry 3 of category 1.
    const uint32_t index = code & 0xFFFF;
    // The bound comes first, because an empty category has no array to read. For kNullPointer,
    // 0x01000003, index 3 is below 452 and the answer is "[4][2004]Null pointer exception".
    return index < table.size ? table.entries[index] : nullptr;
}

}  // namespace Nimbrel
