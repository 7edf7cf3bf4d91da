// Ombrel: shows the router's service state and counters in a small window and in the
// notification area.

#include "monitor/ui/COmbrelApp.h"

int main(int argc, char** argv)
{
    return theMonitorApp.InitInstance(argc, argv);
}
