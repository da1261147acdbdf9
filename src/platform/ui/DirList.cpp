/*
 * Shows a path as an indented chain of folders with the sub-folders of the last one beneath, and
 * lets the user walk the tree. Activating a row hands its stored folder to setPath, which checks
 * it, keeps it as the current path and has fill rebuild the rows. The root shapes the rows at the
 * next fill, so it is set before the path.
 */
#include "platform/ui/DirList.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

namespace {

// The full path sits beside the row's text, which is indented and holds just the last name.
constexpr int FolderRole = Qt::UserRole;

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

bool isInside(const QString &path, const QString &root)
{
    if (root == "/")
        return path.startsWith('/');
    // The added slash keeps /media/usb2 from counting as inside /media/usb.
    return path == root || path.startsWith(root + '/');
}

} // namespace

DirList::DirList(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // A folder that has gone or cannot be read leaves the list where it was, read afresh.
        if (!setPath(item->data(FolderRole).toString()))
            fill();
    });
}

void DirList::setRoot(const QString &root)
{
    m_root = cleanFolder(root);
}

bool DirList::setPath(const QString &folder)
{
    const QString clean = cleanFolder(folder);
    QDir dir(clean);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const bool differs = clean != m_path;
    m_path = clean;
    fill();
    // Raised after fill, so a listener already finds the new rows and path.
    if (differs)
        emit changed();
    return true;
}

void DirList::fill()
{
    clear();
    if (m_path.isEmpty())
        return;
    const QString top = isInside(m_path, m_root) ? m_root : QString("/");
    QStringList chain{top};
    if (m_path != top) {
        // With top /media/usb and path /media/usb/a/b this leaves "a/b", and the chain becomes
        // /media/usb, /media/usb/a, /media/usb/a/b.
        const QString below = m_path.mid(top == "/" ? 1 : top.size() + 1);
        QString folder = top;
        for (const QString &part : below.split('/')) {
            folder = folder.endsWith('/') ? folder + part : folder + '/' + part;
            chain << folder;
        }
    }
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = folder == top ? top : QFileInfo(folder).fileName();
        auto *item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(FolderRole, folder);
        ++depth;
    }
    // Sub-folders are not added yet, so the last row is the current folder.
    setCurrentRow(count() - 1);
    const QStringList subFolders =
        QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subFolders) {
        auto *item = new QListWidgetItem(QString(depth * 2, ' ') + sub, this);
        item->setData(FolderRole, QDir(m_path).filePath(sub));
    }
}

QString DirList::folderAt(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(FolderRole).toString() : QString();
}

} // namespace vx
