#pragma once
// The About box of the GUI programs: a borderless picture that closes on any key or mouse
// button press, on the box or anywhere else.
//
// The box is a pop-up window: while it is shown, the window system hands it every mouse press
// (also one outside it, on the program's other windows or elsewhere on the screen) and every
// key, and a press outside it is not passed on to what lies under the pointer.

#include <QDialog>
#include <QPixmap>

class CAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBox(const QPixmap& picture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CloseBox();

    QPixmap picture_;
};
