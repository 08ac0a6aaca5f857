#include <windows.h>

#include <cstdio>

// Prints the ANSI code page that Windows, or Wine from its locale, gives programs: 1251 on a
// Russian system, the one the window's texts and the key's bytes are in.
int main() {
    std::printf("%u\n", GetACP());
    return 0;
}
