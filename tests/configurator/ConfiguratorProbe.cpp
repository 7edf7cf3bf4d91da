// Runs one piece of the configuration program's core and prints its result, for tests that need
// it in another process (for example as another user through setpriv).
//   configurator_probe create-folder <path>   prints the code of CheckFolderPath(path, create)

#include <cstdio>
#include <cstring>

#include "FolderPath.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "create-folder") == 0) {
        std::printf("%d\n", telvane::CheckFolderPath(argv[2], false));
        return 0;
    }
    std::fprintf(stderr, "usage: configurator_probe create-folder <path>\n");
    return 2;
}
