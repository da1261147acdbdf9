/*
 * Fills a combo box with mount folders and answers which of them holds a path. Each entry carries
 * its mount folder as data, and the choice is read and set through that data, since the label may
 * also show a volume name. Opening the popup goes through refreshDrives, which gathers the folders
 * and passes them to setDrives.
 */
#include "platform/ui/DriveList.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vx {

namespace {

bool isInside(const QString &path, const QString &root)
{
    if (root == "/")
        return path.startsWith('/');
    return path == root || path.startsWith(root + '/');
}

} // namespace

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
    refreshDrives();
}

void DriveList::refreshDrives()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Files mounted over files (a container's resolv.conf) are no drives.
        if (volume.isValid() && QFileInfo(volume.rootPath()).isDir() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    if (!drive().isEmpty() && !roots.contains(drive()))
        roots << drive();
    roots.sort();
    setDrives(roots);
}

void DriveList::showPopup()
{
    refreshDrives();
    QComboBox::showPopup();
}

void DriveList::setDrives(const QStringList &roots)
{
    // Clearing and refilling move the current index; blocked signals keep that from raising
    // driveChanged.
    const QSignalBlocker quiet(this);
    const QString chosen = drive();
    clear();
    for (const QString &root : roots) {
        const QString name = QStorageInfo(root).name();
        addItem(name.isEmpty() ? root : root + " [" + name + "]", root);
    }
    // findData gives -1 for a folder no longer listed, which falls back to the first row.
    setCurrentIndex(qMax(0, findData(chosen)));
}

QStringList DriveList::drives() const
{
    QStringList roots;
    for (int i = 0; i < count(); ++i)
        roots << itemData(i).toString();
    return roots;
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString &root)
{
    const int index = findData(root);
    if (index >= 0)
        setCurrentIndex(index);
}

QString DriveList::driveOf(const QString &path) const
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString best;
    // With "/" and "/media/usb" listed, /media/usb/a lies inside both, and the longer folder wins;
    // the result stays empty when none matches.
    for (const QString &root : drives())
        if (isInside(clean, root) && root.size() > best.size())
            best = root;
    return best;
}

bool DriveList::isReady(const QString &root)
{
    const QStorageInfo volume(root);
    // After an unmount the folder may remain, but then belongs to the volume above it, so
    // rootPath() gives "/", say, instead of the folder itself.
    return volume.isValid() && volume.isReady() && volume.rootPath() == QDir::cleanPath(root)
           && QDir(root).isReadable();
}

} // namespace vx
