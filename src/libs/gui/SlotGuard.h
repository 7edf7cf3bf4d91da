#pragma once
// Keeps exceptions from crossing Qt's event loop: slot and event-handler bodies run through
// RunGuarded, which reports an escaping exception as a Qt warning (stderr) and carries on.

#include <exception>

#include <QtGlobal>

template <typename Body>
void RunGuarded(const char* where, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        qWarning("%s: %s", where, e.what());
    } catch (...) {
        qWarning("%s: unknown exception", where);
    }
}
