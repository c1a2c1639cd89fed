#pragma once
// A copy of a list of reactors about to hear a notification, so that one may leave the list,
// or join it, while it hears. A short list (as good as every list is) is copied beside the
// call rather than to the heap: notifications a destructor sends, or sent where memory has
// run out, allocate nothing.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <typename T, std::size_t kInPlace = 16>
class ListSnapshot {
public:
    template <typename List>
    explicit ListSnapshot(const List& list)
    {
        const auto first = std::begin(list), last = std::end(list);
        size_ = std::size_t(std::distance(first, last));
        if (size_ > kInPlace) {
            heap_.assign(first, last);
            data_ = heap_.data();
        } else {
            std::copy(first, last, local_);
        }
    }
    ListSnapshot(const ListSnapshot&) = delete;
    ListSnapshot& operator=(const ListSnapshot&) = delete;

    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T local_[kInPlace];
    std::vector<T> heap_;
    const T* data_ = local_;
    std::size_t size_ = 0;
};
