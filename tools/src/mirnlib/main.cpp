#include <cstdio>
int main() { std::fputs("mkparttab: not built yet\n", stderr); return 1; }
