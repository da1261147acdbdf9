#pragma once

#include "platform/MessageBoxes.h"

namespace vx {

// Message boxes on screen: QMessageBox over the owner's window.
class QtMessageBoxes : public MessageBoxes {
public:
    BoxAnswer show(QObject *owner, const QString &text, BoxButtons buttons, BoxIcon icon,
                   const QString &title) override;
    void showWithoutWaiting(QObject *owner, const QString &text, BoxIcon icon, const QString &title,
                            std::function<void()> closed) override;
};

} // namespace vx
