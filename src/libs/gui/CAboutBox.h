#pragma once
// The About box of the GUI programs: a borderless picture that closes on any key or mouse
// button press.

#include <QDialog>
#include <QPixmap>

class CAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBox(const QPixmap& picture, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CloseBox();

    QPixmap picture_;
};
