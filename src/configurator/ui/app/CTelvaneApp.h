#pragma once
// The configuration program: builds the application and runs the start dialog as its main
// window; the program ends when the start dialog has been closed.

class CTelvaneApp {
public:
    // Runs the program; returns its exit code.
    int InitInstance(int argc, char** argv);
};

extern CTelvaneApp theApp;
