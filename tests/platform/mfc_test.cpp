// The MFC subset: collections and the one-insert formatter over the resource module.

#include "test_paths.h"
#include "platform/mfc/app.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/gdi_types.h"
#include "platform/mfc/messages.h"
#include "platform/modules.h"

#include <gtest/gtest.h>

namespace {

// Walks the list from both ends and returns its items, so each use also checks the links in both
// directions and the count. GetNext and GetPrev return the item at the position and move the
// position on, to null after the last.
std::vector<intptr_t> contents(CPtrList& list)
{
    std::vector<intptr_t> values;
    for (POSITION at = list.GetHeadPosition(); at;)
        values.push_back(reinterpret_cast<intptr_t>(list.GetNext(at)));
    std::vector<intptr_t> backwards;
    for (POSITION at = list.GetTailPosition(); at;)
        backwards.insert(backwards.begin(), reinterpret_cast<intptr_t>(list.GetPrev(at)));
    EXPECT_EQ(values, backwards) << "both directions agree";
    EXPECT_EQ(list.GetCount(), static_cast<intptr_t>(values.size()));
    return values;
}

// Numbers stand in for pointers; they are compared but never dereferenced.
void* item(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

TEST(CPtrList, InsertsFindsAndRemovesAtPositions)
{
    CPtrList list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddTail(item(2));
    list.AddHead(item(1));
    // The position stays usable while other items are inserted or removed around it, as the later
    // SetAt relies on.
    const POSITION three = list.AddTail(item(3));
    list.InsertBefore(three, item(25));
    list.InsertAfter(three, item(4));
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{1, 2, 25, 3, 4}));
    EXPECT_EQ(list.Find(item(3)), three);
    EXPECT_EQ(list.Find(item(3), three), nullptr) << "searched after the start";
    // Indexes start at 0: in {1, 2, 25, 3, 4} the item 3 has index 3, and 5 is past the end.
    EXPECT_EQ(list.FindIndex(3), three);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    list.RemoveAt(list.Find(item(25)));
    list.SetAt(three, item(30));
    EXPECT_EQ(list.RemoveHead(), item(1));
    EXPECT_EQ(list.RemoveTail(), item(4));
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{2, 30}));
    // Appending a list to itself must stop after the two original items; following the growing
    // list to its end would never finish.
    list.AddTail(&list);
    EXPECT_EQ(contents(list), (std::vector<intptr_t>{2, 30, 2, 30}));
    list.RemoveAll();
    EXPECT_EQ(contents(list), std::vector<intptr_t>{});
    list.AddTail(item(9));
    EXPECT_EQ(list.GetHead(), list.GetTail());
}

TEST(CMapWordToPtr, KeepsOneValuePerWordAndWalksWhileRemoving)
{
    CMapWordToPtr map;
    map.SetAt(7, item(70));
    // Indexing adds a missing key, while SetAt on the existing 7 replaces its value, leaving three
    // keys.
    map[3] = item(30);
    map.SetAt(7, item(71));
    map[65535] = item(1);
    EXPECT_EQ(map.GetCount(), 3);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(7, value));
    EXPECT_EQ(value, item(71));
    EXPECT_FALSE(map.Lookup(8, value));

    std::vector<WORD> keys;
    for (POSITION at = map.GetStartPosition(); at;) {
        WORD key = 0;
        // The position moves on before the key is removed, so the walk survives the removal. Keys
        // come in ascending order, not in the order they were added.
        map.GetNextAssoc(at, key, value);
        keys.push_back(key);
        map.RemoveKey(key);
    }
    EXPECT_EQ(keys, (std::vector<WORD>{3, 7, 65535}));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.RemoveKey(3));
}

TEST(AfxFormatString1, PutsTheInsertForPercentOneOfTheResourceModulesText)
{
    const std::string module = VEXI_TEST_MODULE;
    // The resource library is looked for in the folder of the test module.
    HINSTANCE resources = LoadLibraryExA((module.substr(0, module.rfind('/')) + "/VexiTestRes.dll").c_str(),
                                         nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr);
    const HINSTANCE previous = AfxGetResourceHandle();
    EXPECT_EQ(previous, GetModuleHandleA(nullptr)) << "the program until set";
    AfxSetResourceHandle(resources);
    std::string text = "old";
    AfxFormatString1(text, 2, "12");
    EXPECT_EQ(text, "Value 12 of ?");
    // An id without a text empties the string and does not leave the former result in it.
    AfxFormatString1(text, 99, "12");
    EXPECT_EQ(text, "");
    // The handle is set back before the library is freed, so the program-wide setting never names
    // an unloaded module.
    AfxSetResourceHandle(previous);
    FreeLibrary(resources);
}

TEST(GdiTypes, KeepTheLayoutsFilesCarry)
{
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(sizeof(RGBQUAD), 4u);
    EXPECT_EQ(sizeof(PALETTEENTRY), 4u);
    // Three 4-byte numbers, two points of 8 and a rectangle of 16 make 44; this holds only while
    // LONG has 4 bytes.
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), 44u);
}

}  // namespace
