// Makes the fault its argument names, so that the sanitizer tree can show
// that its sanitizers report and end the program: "heap" reads past a heap
// block, "overflow" overflows a signed integer, "cast" converts an
// out-of-range double to an int.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Volatile, so that the compiler cannot see the values.
    volatile int count = 16;
    volatile int big = 2147483647;
    volatile double huge = 1e300;
    if (std::strcmp(argv[1], "heap") == 0) {
        char* block = static_cast<char*>(std::malloc(count));
        std::memset(block, 1, count);
        int sum = block[count];
        std::free(block);
        std::printf("%d\n", sum);
    } else if (std::strcmp(argv[1], "overflow") == 0) {
        std::printf("%d\n", big + count);
    } else if (std::strcmp(argv[1], "cast") == 0) {
        std::printf("%d\n", static_cast<int>(huge));
    } else {
        return 2;
    }
    return 0;
}
