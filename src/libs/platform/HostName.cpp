#include "HostName.h"

#include <unistd.h>

namespace plat {

bool GetHostName(std::string& name)
{
    char buffer[128] = {};
    if (gethostname(buffer, sizeof buffer) != 0) {
        name.clear();
        return false;
    }
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return true;
}

} // namespace plat
