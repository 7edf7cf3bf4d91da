/*
 * Prints "Router" and exits with status zero.
 */
#include <cstdio>

int main()
{
    std::puts("Router");
    return 0;
}
