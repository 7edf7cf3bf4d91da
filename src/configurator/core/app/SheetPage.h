#pragma once
// What the configuration sheet needs of a page when it saves: whether the user ever opened
// it, taking the configuration's values into its controls again (the configuration may have
// changed since the page was left, for example by a plug-in's dialog), and whether it accepts
// being left (a page checks its controls and, when they are valid, copies them into the
// configuration; when not, it has told the user why and keeps them).
// Kept free of the widget toolkit so the save flow can be tested on its own.

class SheetPage {
public:
    virtual ~SheetPage() = default;
    // True once the page has been made current at least once.
    virtual bool wasShown() const = 0;
    // Takes the configuration's values into the controls, as when the page becomes current.
    virtual void reload() = 0;
    // Validates and stores; false keeps the user on the page.
    virtual bool leave() = 0;
};
