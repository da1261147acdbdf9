#pragma once

#include <QRect>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vx {

class FileList;

// What the playlist and message dialogs have in common: a separate modeless window with a fixed dialog
// border, no minimize or maximize button and no taskbar entry, centred on the screen when it is created,
// its controls placed in twips, and deleted when it closes. No key is bound to its buttons: Enter and
// Space press only the button that has the focus.
class DialogForm : public QWidget {
    Q_OBJECT
public:
    DialogForm(QWidget *owner, const char *name, const QString &caption, int widthTwips, int heightTwips);

    // Shows the dialog, or brings it to the front when it is already shown.
    void showModeless();

protected:
    void showEvent(QShowEvent *event) override;
    QRect twips(int left, int top, int width, int height) const;
    QPushButton *addButton(const char *name, const QString &caption, QRect geometry);
    QLabel *addLabel(const char *name, const QString &caption, QRect geometry);
    FileList *addFileList(const char *name, QRect geometry, bool multiSelect);
    // Hides the dialog and then closes it.
    void unload();
};

// The name selected in a single-selection file list; empty when none is.
QString selectedName(const FileList *list);

} // namespace vx
