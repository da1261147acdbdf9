#include "platform/ui/MessageBoxes.h"

#include <QMessageBox>

namespace vx {

namespace {

// Sets up a box; returns the button that Esc and the close button stand for.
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
        escape = QMessageBox::No;
        break;
    case BoxButtons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case BoxButtons::RetryCancel:
        standard = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(standard);
    box.setEscapeButton(escape);
    return escape;
}

} // namespace

BoxAnswer QtMessageBoxes::show(QWidget *parent, const QString &text, BoxButtons buttons, BoxIcon icon,
                               const QString &title)
{
    QMessageBox box(parent);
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
    switch (escape) {
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    case QMessageBox::No:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Cancel;
    }
}

void QtMessageBoxes::showWithoutWaiting(QWidget *parent, const QString &text, BoxIcon icon, const QString &title,
                                        std::function<void()> closed)
{
    auto *box = new QMessageBox(parent);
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
