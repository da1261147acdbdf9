#include "platform/ui/FileList.h"

#include <QDir>

namespace vx {

FileList::FileList(QWidget *parent) : QListWidget(parent) {}

void FileList::setPath(const QString &folder)
{
    m_folder = folder;
    refresh();
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    refresh();
}

void FileList::refresh()
{
    const QStringList selected = selectedFileNames();
    const QString current = currentFileName();
    clear();
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    const QStringList names =
        dir.entryList({m_pattern}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    addItems(names);
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *entry = item(i);
        if (entry->text() == current)
            setCurrentItem(entry, QItemSelectionModel::NoUpdate);
        if (selected.contains(entry->text()))
            entry->setSelected(true);
    }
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
