#pragma once
// The editing string for texts in double-byte code pages. The b members address the text
// by byte index and never split a double-byte character (an index on a trail byte moves
// to its lead byte, a range ending inside a character is widened); the c members address
// it by character index. bIsLead/bIsTrail read the text from its start (the context
// test); the index conversions, case changes and classification look at a byte alone
// (the range test), as the system does.

#include "platform/mbcs.h"
#include "strings/vexi_cstring.h"

class VEXI_RM_API CMbString : public VexiCString {
public:
    CMbString() = default;
    CMbString(const VexiCString& s) : VexiCString(s) {}
    CMbString(const CMbString& s) = default;
    CMbString(char ch, int repeat = 1) : VexiCString(ch, IsDBCSLeadByte(BYTE(ch)) ? 0 : repeat) {}
    CMbString(const char* text) : VexiCString(text) {}
    CMbString(const char* text, int length) : VexiCString(text, length) {}
    CMbString(const unsigned char* text) : VexiCString(text) {}
    CMbString(const unsigned short* wide) : VexiCString(wide) {}
    CMbString& operator=(const CMbString&) = default;

    int GetByteNum() const;
    int GetCharNum() const;
    int bIsLead(int i) const;
    int bIsTrail(int i) const;
    int bIsLeadRange(int i) const;
    int CharToByteIndex(int c) const;
    int ByteToCharIndex(int b) const;
    int bGetCharNext(int i) const;
    int bGetCharPrev(int i) const;

    int bDelete(int i, int n);
    int bDelete(int i);
    CMbString bLeft(int n) const;
    CMbString bRight(int n) const;
    CMbString bMid(int first) const;
    CMbString bMid(int first, int count) const;
    char* bGetBufferSetLength(int n);
    void bSetAt(int i, char ch);
    void bSetAt(int i, const char* text);
    void bInsert(int i, char ch);
    void bInsert(int i, const char* text);
    void bMakeLower(int i);
    void bMakeUpper(int i);
    int bCompare(int i, char ch) const;
    int bCompare(int i, const char* text) const;
    int bIsTab(int i) const;
    int bFind(char ch) const;

    int cFind(const char* text) const;
    CMbString cLeft(int n) const;
    CMbString cRight(int n) const;
    CMbString cMid(int first) const;
    CMbString cMid(int first, int count) const;
    int cDelete(int first, int count);
    int cDelete(int i);
    char* cGetBufferSetLength(int n);
    void cSetAt(int i, char ch);
    void cSetAt(int i, const char* text);
    void cInsert(int i, char ch);
    void cInsert(int i, const char* text);
    void cMakeLower(int i);
    void cMakeUpper(int i);
    int cCompare(int i, char ch) const;
    int cCompare(int i, const char* text) const;
    int cIsTab(int i) const;

    int Delete(const char* text, int count);
    int Delete(char ch, int count);
    int Replace(char from, char to, int count);
    int Replace(const char* from, const char* to, int count);
    int ExpandTab(int width, int count);
    int ExpandTab(int width);

    int bIsUpper(int i) const;
    int bIsLower(int i) const;
    int bIsDigit(int i) const;
    int bIsWhiteSpace(int i) const;
    int bIsPunct(int i) const;
    int bIsControl(int i) const;
    int bIsBlank(int i) const;
    int bIsXDigit(int i) const;
    int bIsAlpha(int i) const;
    int bIsAlnum(int i) const;
    int bIsPrintable(int i) const;
    int cIsUpper(int i) const;
    int cIsLower(int i) const;
    int cIsDigit(int i) const;
    int cIsWhiteSpace(int i) const;
    int cIsPunct(int i) const;
    int cIsControl(int i) const;
    int cIsBlank(int i) const;
    int cIsXDigit(int i) const;
    int cIsAlpha(int i) const;
    int cIsAlnum(int i) const;
    int cIsPrintable(int i) const;

private:
    bool inRange(int i) const { return i >= 0 && i < GetLength(); }
    int leadOf(int i) const { return bIsTrail(i) ? i - 1 : i; }
    int charType(int i) const;
    void replaceBytes(int i, int n, const char* text, int length);
};
