#pragma once
// The host's array: a growable sequence with a logical length (the elements in use) and a
// physical length (the elements room is held for). Room grows by at least the grow length,
// and by half the room held when that is more, so appending stays amortised constant.

#include <algorithm>
#include <cassert>
#include <concepts>
#include <utility>
#include <vector>

template <typename T>
class DrArray {
public:
    DrArray() = default;
    explicit DrArray(int physicalLength, int growLength = 8) : mGrowLength(std::max(growLength, 1))
    {
        mData.reserve(size_t(std::max(physicalLength, 0)));
    }

    int length() const { return int(mData.size()); }
    int logicalLength() const { return length(); }
    int physicalLength() const { return int(mData.capacity()); }
    int growLength() const { return mGrowLength; }
    bool isEmpty() const { return mData.empty(); }

    T& operator[](int i)
    {
        assert(i >= 0 && i < length());
        return mData[size_t(i)];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i < length());
        return mData[size_t(i)];
    }
    T& at(int i) { return (*this)[i]; }
    const T& at(int i) const { return (*this)[i]; }
    T& first() { return (*this)[0]; }
    const T& first() const { return (*this)[0]; }
    T& last() { return (*this)[length() - 1]; }
    const T& last() const { return (*this)[length() - 1]; }
    T* asArrayPtr() { return mData.data(); }
    const T* asArrayPtr() const { return mData.data(); }

    // Returns the index of the new element.
    // The value is copied before the room grows: it may be an element of this array.
    int append(const T& value)
    {
        T copy(value);
        makeRoomFor(mData.size() + 1);
        mData.push_back(std::move(copy));
        return length() - 1;
    }
    // A template, so that a braced element ({x, y}) never reads as an array.
    template <class Other>
        requires std::same_as<Other, DrArray>
    DrArray& append(const Other& other)
    {
        if (&other == this)
            return append(DrArray(other));
        makeRoomFor(mData.size() + other.mData.size());
        mData.insert(mData.end(), other.mData.begin(), other.mData.end());
        return *this;
    }
    // An index past the end appends.
    DrArray& insertAt(int index, const T& value)
    {
        const size_t at = size_t(std::clamp(index, 0, length()));
        T copy(value);
        makeRoomFor(mData.size() + 1);
        mData.insert(mData.begin() + std::ptrdiff_t(at), std::move(copy));
        return *this;
    }
    // The elements after the index move down one place.
    DrArray& removeAt(int index)
    {
        assert(index >= 0 && index < length());
        mData.erase(mData.begin() + index);
        return *this;
    }
    DrArray& removeFirst() { return removeAt(0); }
    DrArray& removeLast() { return removeAt(length() - 1); }
    // Removes the first element equal to the value; false when there is none.
    bool remove(const T& value, int start = 0)
    {
        int index = 0;
        if (!find(value, index, start))
            return false;
        removeAt(index);
        return true;
    }
    DrArray& removeAll()
    {
        mData.clear();
        return *this;
    }
    DrArray& reverse()
    {
        std::reverse(mData.begin(), mData.end());
        return *this;
    }
    DrArray& setAll(const T& value)
    {
        std::fill(mData.begin(), mData.end(), value);
        return *this;
    }

    bool find(const T& value, int& foundAt, int start = 0) const
    {
        for (int i = std::max(start, 0); i < length(); ++i)
            if (mData[size_t(i)] == value) {
                foundAt = i;
                return true;
            }
        return false;
    }
    bool contains(const T& value, int start = 0) const
    {
        int ignored = 0;
        return find(value, ignored, start);
    }

    // New elements are value-initialised; a shorter length drops the tail.
    DrArray& setLogicalLength(int n)
    {
        const size_t want = size_t(std::max(n, 0));
        makeRoomFor(want);
        mData.resize(want);
        return *this;
    }
    // Never below the logical length; 0 on an empty array gives its room back.
    DrArray& setPhysicalLength(int n)
    {
        const size_t want = std::max(size_t(std::max(n, 0)), mData.size());
        if (want > mData.capacity()) {
            mData.reserve(want);
        } else if (want < mData.capacity()) {
            std::vector<T> smaller;
            smaller.reserve(want);
            smaller.assign(std::make_move_iterator(mData.begin()), std::make_move_iterator(mData.end()));
            mData.swap(smaller);
        }
        return *this;
    }
    DrArray& setGrowLength(int n)
    {
        mGrowLength = std::max(n, 1);
        return *this;
    }

    bool operator==(const DrArray& other) const { return mData == other.mData; }

    // Range-for support.
    T* begin() { return mData.data(); }
    T* end() { return mData.data() + mData.size(); }
    const T* begin() const { return mData.data(); }
    const T* end() const { return mData.data() + mData.size(); }

private:
    void makeRoomFor(size_t n)
    {
        if (n <= mData.capacity())
            return;
        const size_t held = mData.capacity();
        mData.reserve(std::max({n, held + size_t(mGrowLength), held + held / 2}));
    }

    std::vector<T> mData;
    int mGrowLength = 8;
};
