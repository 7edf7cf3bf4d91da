#pragma once
// The configuration wizard's pictures, drawn in code: the tall picture of the welcome and finish
// pages and the two environments of step 1.

#include <QPixmap>

namespace WizardPictures {

QPixmap Watermark();     // 164 x 600
QPixmap TwoNetworks();   // router A and router B, each with its network
QPixmap SingleNetwork(); // one router for all modalities

} // namespace WizardPictures
