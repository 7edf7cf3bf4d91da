// Telvane: edits the router's configuration (router.xml), tests DICOM connections and restarts
// the router's service.

#include <cstdlib>

#include "configurator/ui/app/CTelvaneApp.h"

int main(int argc, char** argv)
{
    // Before any thread starts (the toolkit reads it when it opens connections).
    setenv("TCP_NODELAY", "1", 1);
    return theApp.InitInstance(argc, argv);
}
