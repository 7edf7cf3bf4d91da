#pragma once
// The status monitor program: builds the application, the status window and its helpers, and
// runs until Exit is chosen.

class COmbrelApp {
public:
    // Runs the program; returns its exit code.
    int InitInstance(int argc, char** argv);
};

extern COmbrelApp theMonitorApp;
