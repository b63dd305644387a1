// Word arrays: the fill, copy and compare helpers of the zone library and the
// state storages. Sizes count 32-bit words.
#pragma once

#include <cstdint>
#include <cstring>

// Fills n words with value, eight at a time.
inline void fillWords(uint32_t* dst, uint32_t n, uint32_t value) {
    for (; n >= 8; n -= 8, dst += 8) {
        dst[0] = value; dst[1] = value; dst[2] = value; dst[3] = value;
        dst[4] = value; dst[5] = value; dst[6] = value; dst[7] = value;
    }
    for (; n > 0; --n) *dst++ = value;
}

// Copies n words; the arrays must not overlap. Short copies stay a word loop,
// where a library call costs more than it saves.
inline void copyWords(uint32_t* dst, const uint32_t* src, uint32_t n) {
    if (n >= 180) {
        std::memcpy(dst, src, size_t(n) * sizeof(uint32_t));
        return;
    }
    for (; n >= 8; n -= 8, dst += 8, src += 8) {
        dst[0] = src[0]; dst[1] = src[1]; dst[2] = src[2]; dst[3] = src[3];
        dst[4] = src[4]; dst[5] = src[5]; dst[6] = src[6]; dst[7] = src[7];
    }
    for (; n > 0; --n) *dst++ = *src++;
}

// True when the n words of a and b are equal.
inline bool equalWords(const uint32_t* a, const uint32_t* b, uint32_t n) {
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        if (((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3]) |
             (a[4] ^ b[4]) | (a[5] ^ b[5]) | (a[6] ^ b[6]) | (a[7] ^ b[7])) != 0)
            return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++) return false;
    return true;
}

// The same helpers over signed words (zone matrices).
inline void fillWords(int32_t* dst, uint32_t n, int32_t value) {
    fillWords(reinterpret_cast<uint32_t*>(dst), n, static_cast<uint32_t>(value));
}
inline void copyWords(int32_t* dst, const int32_t* src, uint32_t n) {
    copyWords(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), n);
}
inline bool equalWords(const int32_t* a, const int32_t* b, uint32_t n) {
    return equalWords(reinterpret_cast<const uint32_t*>(a), reinterpret_cast<const uint32_t*>(b), n);
}
