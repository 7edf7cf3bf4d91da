#pragma once
// The name a control is found by: its object name, a readable word that tests (and anyone looking
// at the widget tree) use, and the number the control has in the dialog resources, kept only for
// tracing. Each program keeps its table of names in ControlNames.h beside its widgets; the names
// both programs use are here.

class QObject;

struct ControlName {
    const char* name; // the object name
    int id;           // the resource number; 0 where the resources give none
};

// Gives object the control's name as its object name.
void SetControlName(QObject& object, ControlName control);

namespace ControlNames {
inline constexpr ControlName kOk{"ok", 1};
inline constexpr ControlName kCancel{"cancel", 2};
inline constexpr ControlName kAboutBox{"aboutBox", 100};
} // namespace ControlNames
