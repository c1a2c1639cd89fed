/*
 * Declares a string class that can be passed wherever a C string is expected. A VexiCStringData
 * lies directly in front of the text, so GetData steps back one header from m_pchData, and the
 * length queries read the stored number instead of scanning for a terminator. Reads through GetAt
 * or the const char* conversion go straight to the shared text. Code that writes through m_pchData
 * needs a block of its own first, which derived classes get from CopyBeforeWrite or GetBuffer.
 */
#pragma once
// The string the host-facing modules exchange across libraries: multibyte text in the
// ANSI code page, one pointer to the text, whose heap block begins with a hidden header
// (reference count, length, allocated length). Copies share the block and copy it on
// their first write; the count alone changes atomically, so threads may copy and drop
// copies of one string. Empty strings point at one shared static buffer that is never
// counted or freed. Lengths and indexes count bytes.

#include "platform/com/com_types.h"
#include "platform/win_types.h"
#include "strings/export.h"

#include <cstdarg>

// Three 4-byte integers make a header of 12 bytes: for a block at address 1000 the text starts at
// 1012. Another field would move the text, so libraries that exchange these strings must be built
// with the same layout.
struct VexiCStringData {
    int32_t nRefs;
    int32_t nDataLength;
    int32_t nAllocLength;
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

// The destructor is not virtual, so an object of a derived class must not be deleted through a
// VexiCString pointer.
class VEXI_RM_API VexiCString {
public:
    VexiCString();
    VexiCString(const VexiCString& other);
    VexiCString(char ch, int repeat = 1);
    VexiCString(const char* text);
    VexiCString(const char* text, int length);
    VexiCString(const unsigned char* text);
    VexiCString(const unsigned short* wide);
    ~VexiCString();

    const VexiCString& operator=(const VexiCString& other);
    const VexiCString& operator=(char ch);
    const VexiCString& operator=(const char* text);
    const VexiCString& operator=(const unsigned char* text);
    const VexiCString& operator=(const unsigned short* wide);
    const VexiCString& operator+=(const VexiCString& other);
    const VexiCString& operator+=(char ch);
    const VexiCString& operator+=(const char* text);

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    // Hands out the text itself, not a copy: the pointer must not be used once the string is
    // destroyed or has moved to another block.
    operator const char*() const { return m_pchData; }
    // The index is not checked here; the caller keeps it from 0 to below GetLength().
    char GetAt(int i) const { return m_pchData[i]; }
    char operator[](int i) const { return m_pchData[i]; }
    void SetAt(int i, char ch);
    void Empty();

    int Find(char ch) const;
    int Find(const char* text) const;
    int FindOneOf(const char* set) const;
    int ReverseFind(char ch) const;
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    int Collate(const char* text) const;
    int CollateNoCase(const char* text) const;

    VexiCString Left(int n) const;
    VexiCString Right(int n) const;
    VexiCString Mid(int first) const;
    VexiCString Mid(int first, int count) const;
    VexiCString SpanIncluding(const char* set) const;
    VexiCString SpanExcluding(const char* set) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void CharToOemA();
    void OemToCharA();
    void TrimRight();
    void TrimLeft();

    // A caller that writes through the pointer finishes with ReleaseBuffer, so that the stored
    // length matches the new text.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int newLength);
    void FreeExtra();

    void Format(const char* format, ...);
    void Format(HINSTANCE module, unsigned id, ...);
    void FormatMessageA(const char* format, ...);
    void FormatMessageA(HINSTANCE module, unsigned id, ...);
    BOOL LoadStringA(HINSTANCE module, unsigned id);
    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR* target) const;

    friend VEXI_RM_API VexiCString operator+(const VexiCString& a, const VexiCString& b);
    friend VEXI_RM_API VexiCString operator+(const VexiCString& a, const char* b);
    friend VEXI_RM_API VexiCString operator+(const char* a, const VexiCString& b);
    friend VEXI_RM_API VexiCString operator+(const VexiCString& a, char b);
    friend VEXI_RM_API VexiCString operator+(char a, const VexiCString& b);

protected:
    char* m_pchData;

    // Holds only while m_pchData points just behind a header; any other pointer stored there would
    // make the length queries read unrelated memory.
    VexiCStringData* GetData() const { return reinterpret_cast<VexiCStringData*>(m_pchData) - 1; }
    void Init();
    void AllocBuffer(int n);
    void Release();
    static void Release(VexiCStringData* data);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int n);
    void AllocCopy(VexiCString& dest, int count, int first, int extra) const;
    void AssignCopy(int n, const char* p);
    void ConcatCopy(int length1, const char* text1, int length2, const char* text2);
    void ConcatInPlace(int n, const char* p);
    void FormatV(const char* format, va_list args);
    void FormatMessageV(const char* format, va_list* args);
    static const VexiCString& emptyString();
};

VEXI_RM_API BOOL afxIsValidString(const char* p, int n = -1);
VEXI_RM_API BOOL afxIsValidString(const unsigned short* p, int n = -1);
VEXI_RM_API int afxLoadString(HINSTANCE module, unsigned id, char* buffer, unsigned size);
