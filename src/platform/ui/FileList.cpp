/*
 * Lists a folder's files by name and keeps the rows in step with the disk. A new folder, a new
 * pattern or a notice from the watch leads to readNames, whose result showNames puts in the list.
 * The rows themselves are the record of what is shown: the watch handler compares fresh names with
 * them.
 */
#include "platform/ui/FileList.h"

#include <QDir>

namespace vx {

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    // Read again only when the names changed, so that a file being written does not reset the list's
    // scrolling at every write.
    connect(&m_watch, &FolderWatch::changed, this, [this] {
        if (const QStringList names = readNames(); names != fileNames())
            showNames(names);
    });
}

void FileList::setPath(const QString &folder)
{
    m_folder = folder;
    m_watch.setFolder(folder);
    refresh();
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    refresh();
}

void FileList::refresh()
{
    showNames(readNames());
}

void FileList::showNames(const QStringList &names)
{
    // Both must be taken before clear(), which deletes the items they are read from.
    const QStringList selected = selectedFileNames();
    const QString current = currentFileName();
    clear();
    addItems(names);
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *entry = item(i);
        if (entry->text() == current)
            setCurrentItem(entry, QItemSelectionModel::NoUpdate);
        // NoUpdate above moves the current row without selecting it, so a file that was current
        // but unselected stays so.
        if (selected.contains(entry->text()))
            entry->setSelected(true);
    }
}

QStringList FileList::readNames() const
{
    // An empty path would make QDir read the program's working directory.
    if (m_folder.isEmpty())
        return {};
    return QDir(m_folder).entryList({m_pattern}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                                    QDir::Name | QDir::IgnoreCase);
}

QStringList FileList::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << item(i)->text();
    return names;
}

QString FileList::currentFileName() const
{
    const QListWidgetItem *entry = currentItem();
    return entry ? entry->text() : QString();
}

QStringList FileList::selectedFileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            names << item(i)->text();
    return names;
}

} // namespace vx
