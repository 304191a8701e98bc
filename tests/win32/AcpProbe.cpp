// Prints the system's ANSI code page, so that the Windows stage can check the one it set.
#include <windows.h>

#include <cstdio>

int main()
{
    std::printf("%u\n", GetACP());
    return 0;
}
