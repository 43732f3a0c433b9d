#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A broken invariant stops the fuzzer as a crash would, with the reason.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Takes values off the front of a fuzz input; past its end every value is zero or empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Remaining() const { return size_ - pos_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Bool() { return Byte() & 1; }
    // A value in [0, bound).
    unsigned Below(unsigned bound) { return bound ? Byte() % bound : 0; }
    // Up to `max` bytes, the count taken from the input.
    const uint8_t* Bytes(size_t max, size_t& count) {
        count = Below(unsigned(max) + 1);
        if (count > Remaining())
            count = Remaining();
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }
    const uint8_t* Rest(size_t& count) {
        count = Remaining();
        const uint8_t* p = data_ + pos_;
        pos_ = size_;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
