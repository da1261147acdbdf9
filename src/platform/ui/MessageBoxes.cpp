#include "platform/ui/MessageBoxes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace vx {

namespace {

// A box that may have no way out but its buttons: without a cancel, Esc and the close box do nothing.
class Box : public QMessageBox {
public:
    Box(QWidget *parent, bool cancellable) : QMessageBox(parent), m_cancellable(cancellable)
    {
        if (!m_cancellable) // a title bar without a close button, where the window manager allows
            setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_cancellable && event->matches(QKeySequence::Cancel))
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!m_cancellable) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    const bool m_cancellable;
};

// Sets up a box; returns the button that Esc and the close button stand for (NoButton: none does).
QMessageBox::StandardButton prepare(QMessageBox &box, const QString &text, BoxButtons buttons, BoxIcon icon,
                                    const QString &title)
{
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case BoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case BoxIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case BoxIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QMessageBox::StandardButtons standard;
    QMessageBox::StandardButton escape = QMessageBox::Cancel;
    switch (buttons) {
    case BoxButtons::Ok:
        standard = QMessageBox::Ok;
        escape = QMessageBox::Ok;
        break;
    case BoxButtons::OkCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case BoxButtons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::NoButton;
        break;
    case BoxButtons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case BoxButtons::RetryCancel:
        standard = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(standard);
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    return escape;
}

// The window a box belongs to: the owner's own window, when the owner is a widget.
QWidget *windowOf(QObject *owner)
{
    auto *widget = qobject_cast<QWidget *>(owner);
    return widget ? widget->window() : nullptr;
}

} // namespace

BoxAnswer QtMessageBoxes::show(QObject *owner, const QString &text, BoxButtons buttons, BoxIcon icon,
                               const QString &title)
{
    QWidget *parent = windowOf(owner);
    // Yes and No answer a question; there is no third answer to give by leaving.
    Box box(parent, buttons != BoxButtons::YesNo);
    // Modal to its owner and so to every window that belongs to the main window, but not to the help
    // window, which belongs to none: help asked for from the box (F1) can be used while the box waits.
    // Without an owner, modal to the whole program.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    const QMessageBox::StandardButton escape = prepare(box, text, buttons, icon, title);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    case QMessageBox::Retry:
        return BoxAnswer::Retry;
    default:
        break;
    }
    return escape == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

void QtMessageBoxes::showWithoutWaiting(QObject *owner, const QString &text, BoxIcon icon, const QString &title,
                                        std::function<void()> closed)
{
    auto *box = new QMessageBox(windowOf(owner));
    prepare(*box, text, BoxButtons::Ok, icon, title);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // On the answer, not on the deletion that follows later: a failure right after the OK may show it again.
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    box->show();
}

} // namespace vx
