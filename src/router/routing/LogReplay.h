#pragma once
// Keeps the records of a logger while its real appenders are not set up yet, and writes them to
// the appenders once they are (start-up logs what the configuration reader said before the log
// file was known).

#include <dcmtk/oflog/oflog.h>

#include <memory>

class LogReplay {
public:
    // Starts keeping the logger's records.
    explicit LogReplay(OFLogger& logger);
    // Stops keeping (records not replayed are dropped).
    ~LogReplay();
    LogReplay(const LogReplay&) = delete;
    LogReplay& operator=(const LogReplay&) = delete;

    // Stops keeping records.
    void Stop();
    // Hands each kept record that the logger's level lets through to the logger's appenders,
    // in order; then forgets them.
    void Replay();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
