#include "playlist/CurrentPlaylist.h"

#include "playlist/PlaylistFile.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>

namespace vx {

namespace {

// The highlighted entry and the one with the focus are one, since that entry is the one that plays. Left
// alone, the box parts them: a Ctrl+click or Ctrl+Space takes the highlight off the focused entry, and a
// click below the entries clears it.
void keepSelectionOnCurrent(QListWidget *list)
{
    const int row = list->currentRow();
    if (row >= 0 && !list->item(row)->isSelected())
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    else if (row < 0 && !list->selectedItems().isEmpty())
        list->setCurrentItem(list->selectedItems().first());
}

} // namespace

CurrentPlaylist::CurrentPlaylist(QListWidget *lstPlaylist, QGroupBox *fraPlaylist)
    : m_list(lstPlaylist)
    , m_frame(fraPlaylist)
{
    QObject::connect(m_list, &QListWidget::currentRowChanged, m_list,
                     [list = m_list] { keepSelectionOnCurrent(list); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_list,
                     [list = m_list] { keepSelectionOnCurrent(list); });
}

QStringList CurrentPlaylist::entries() const
{
    QStringList result;
    result.reserve(m_list->count());
    for (int i = 0; i < m_list->count(); ++i)
        result << m_list->item(i)->text();
    return result;
}

void CurrentPlaylist::setEntries(const QStringList &entries)
{
    m_list->clear();
    m_list->addItems(entries);
}

int CurrentPlaylist::count() const
{
    return m_list->count();
}

bool CurrentPlaylist::hasCurrentEntry() const
{
    return m_list->currentRow() >= 0;
}

QString CurrentPlaylist::selectedEntry() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_list->count() ? m_list->item(row)->text() : QString();
}

void CurrentPlaylist::selectNext()
{
    const int count = m_list->count();
    if (count == 0)
        return;
    const int row = m_list->currentRow();
    m_list->setCurrentRow(row == count - 1 ? 0 : row + 1);
}

void CurrentPlaylist::append(const QString &entry)
{
    m_list->addItem(entry);
    m_list->setCurrentRow(m_list->count() - 1);
}

bool CurrentPlaylist::removeSelected()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return false;
    delete m_list->takeItem(m_list->row(selected.first()));
    m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
    return true;
}

void CurrentPlaylist::clearUntitled()
{
    m_list->clear();
    m_frame->setTitle("PlayList: Untitled");
    m_fileName = "Untitled.ply";
    m_untitled = true;
}

void CurrentPlaylist::showName(const QString &caption)
{
    m_frame->setTitle(caption);
    m_untitled = false;
}

void CurrentPlaylist::selectFirst()
{
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void CurrentPlaylist::openFile(const QString &name, const QStringList &entries)
{
    setEntries(entries);
    belongTo(name);
    showName(loadedCaption(name));
    selectFirst();
}

void CurrentPlaylist::savedAs(const QString &name)
{
    belongTo(name);
    showName("Playlist: " + name);
}

void CurrentPlaylist::belongTo(const QString &name)
{
    m_fileName = name;
    // The file now holds what the list holds (read whole, or written by the operator's own save), so
    // the exit save may replace it again.
    if (name == m_protectedFileName)
        m_protectedFileName.clear();
}

QString CurrentPlaylist::loadedCaption(const QString &fileName)
{
    return "Playlist: " + fileName.left(qMax<qsizetype>(0, fileName.size() - 4));
}

void CurrentPlaylist::startupLoad(const QString &storedName)
{
    if (!isPlainFileName(storedName))
        return;
    const QFileInfo info(m_programFolder + storedName);
    if (!info.exists() || !info.isFile() || info.isHidden())
        return;
    const std::optional<QStringList> read = readPlaylistFile(info.filePath());
    if (!read) {
        m_protectedFileName = storedName;
        return;
    }
    m_fileName = storedName;
    setEntries(*read);
    showName(loadedCaption(m_fileName));
    selectFirst();
}

bool CurrentPlaylist::SavePlaylistFile()
{
    if (!isPlainFileName(m_fileName))
        return false;
    // File names compare as the file system does: exactly.
    if (!m_protectedFileName.isEmpty() && m_fileName == m_protectedFileName)
        return false;
    const QString path = m_programFolder + m_fileName;
    const QStringList list = entries();
    // A file that holds the list in bytes of its own (lines of the old desktop in Windows-1252) is left
    // as it is: written again it would change, though the operator changed nothing.
    bool isText = true;
    if (readPlaylistFile(path, &isText) == list && !isText)
        return true;
    return writePlaylistFile(path, list);
}

std::optional<QString> CurrentPlaylist::exitSave()
{
    if (m_fileName.isEmpty())
        m_fileName = "Untitled.ply";
    if (m_list->count() == 0)
        return std::nullopt;
    if (!SavePlaylistFile())
        return std::nullopt;
    return m_fileName;
}

} // namespace vx
