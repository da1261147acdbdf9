#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vx {

// "About Vantorix": the program's icon, title, version and a short description. Built afresh at every
// opening; OK, Enter, Esc and the close box all close it.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Centred on `owner`, and modal to it: the owner and its other windows wait, while the help window
    // (which belongs to no window) stays usable for F1 help on this box.
    explicit frmAbout(QWidget *owner);

    QLabel *picIcon;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblDescription;
    QPushButton *cmdOK;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void centreOnOwner();
};

} // namespace vx
