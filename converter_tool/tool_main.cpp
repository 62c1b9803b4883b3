#include <cstdio>
int vellumengine_placeholder();
int main(int argc, char**)
{
    if (argc < 3)
        std::puts("Usage: Vellumcast.exe <doc_file> <gif_file>");
    return vellumengine_placeholder();
}
