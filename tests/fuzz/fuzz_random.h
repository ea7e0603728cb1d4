// Seeded generator of the fuzz programs, their common command line, and
// the writing of a case's file.
//
// Every case draws from a generator of its own, made from the seed and the
// case's number, so a case found failing is made again alone with
// "--seed S --first N --count 1". The arithmetic is plain 64-bit integer
// work: the same seed gives the same inputs natively and under Wine.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class FuzzRandom {
public:
    FuzzRandom(uint64_t seed, uint64_t caseNumber) : state_(seed * 0x9E3779B97F4A7C15ull ^ (caseNumber + 1)) {}

    // splitmix64
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint32_t Bits32() { return static_cast<uint32_t>(Next() >> 32); }

    // 0 .. bound - 1; bound > 0.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>((Next() >> 32) % bound); }

    // True once in `times`.
    bool OneIn(uint32_t times) { return Below(times) == 0; }

    // lo .. hi, both included.
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1.0p-53); }

    template <typename T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(static_cast<uint32_t>(N))];
    }

private:
    uint64_t state_;
};

// --seed S (default 1), --first N (default 0), --count N cases; the rest of
// the arguments is left to the program. Returns false on a bad argument.
struct FuzzRun {
    uint64_t seed = 1;
    uint64_t first = 0;
    uint64_t count = 1000;
};

inline bool ParseFuzzNumber(const char* text, uint64_t* value)
{
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-')
        return false;
    *value = parsed;
    return true;
}

// Writes a case's file whole. False when it cannot.
inline bool WriteFuzzFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool wrote = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && wrote;
}

// Takes argv[*i] (and its value) when it is one of the common options.
// Returns 1 when taken, 0 when not one of them, -1 on a bad value.
inline int TakeFuzzOption(int argc, char** argv, int* i, FuzzRun* run)
{
    const char* arg = argv[*i];
    uint64_t* target = std::strcmp(arg, "--seed") == 0    ? &run->seed
                       : std::strcmp(arg, "--first") == 0 ? &run->first
                       : std::strcmp(arg, "--count") == 0 ? &run->count
                                                          : nullptr;
    if (target == nullptr)
        return 0;
    if (*i + 1 >= argc || !ParseFuzzNumber(argv[*i + 1], target)) {
        std::fprintf(stderr, "%s needs a whole number\n", arg);
        return -1;
    }
    ++*i;
    return 1;
}
