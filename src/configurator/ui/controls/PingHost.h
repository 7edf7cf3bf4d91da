#pragma once
// "Network Ping" and the modality dialog's "Ping" button: one ping of a host, its result in a
// message box.

#include <QString>

class Prompter;
class QWidget;

// Pings host (Telvane::RunPingHost: time to live 10, 5000 ms, 32 bytes) and shows
// "SUCCESS! ..." as information or "FAILED! ..." as an error, owned by parent. True on success.
// Blocks for up to the time-out.
bool PingHost(Prompter& prompter, QWidget* parent, const QString& host);
