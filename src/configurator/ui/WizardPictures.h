#pragma once
// The configuration wizard's pictures, drawn in code: the tall picture of the welcome and finish
// pages, the two environments of step 1, and the wizard's window icon.

#include <QIcon>
#include <QPixmap>

namespace wizardpictures {

QPixmap Watermark();       // 164 x 600
QPixmap TwoNetworks();     // router A and router B, each with its network
QPixmap SingleNetwork();   // one router for all modalities
QIcon WindowIcon();

} // namespace wizardpictures
