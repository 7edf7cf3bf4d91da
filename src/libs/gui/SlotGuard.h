#pragma once
// Keeps exceptions from crossing Qt's event loop: slot and event-handler bodies run through
// RunGuarded, which reports an escaping exception as a Qt warning (stderr) and carries on.
//
//   connect(button, &QPushButton::clicked, this, GuardedSlot("OnAdd", [this] { OnAdd(); }));
//   connect(list, &QComboBox::currentIndexChanged, this,
//           GuardedSlot("OnSelect", [this](int index) { OnSelect(index); }));
//
// Event handlers that Qt calls directly (closeEvent, mousePressEvent, ...) wrap their bodies
// in RunGuarded themselves.

#include <exception>
#include <utility>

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

// A slot for connect() that runs body through RunGuarded. The slot takes the leading signal
// arguments that body takes (none, or some, as Qt allows for any slot).
template <typename Body>
auto GuardedSlot(const char* where, Body body)
{
    return [where, body = std::move(body)](
               auto&&... args) mutable -> decltype(body(std::forward<decltype(args)>(args)...), void()) {
        RunGuarded(where, [&] { body(std::forward<decltype(args)>(args)...); });
    };
}
