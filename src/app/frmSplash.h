#pragma once

#include <QWidget>

class QLabel;

namespace vx {

// The window shown while the program starts: no title bar, not in the taskbar, centred on the screen.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    QLabel *lblProductName;
    QLabel *lblVersion;
    QLabel *lblPlatform;
};

} // namespace vx
