#include "playlist/PlaylistBox.h"

#include "playlist/CurrentPlaylist.h"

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

void showPlaylistInBox(CurrentPlaylist &playlist, QListWidget *list, QGroupBox *frame)
{
    auto showCurrent = [&playlist, list] {
        if (list->currentRow() != playlist.currentRow())
            list->setCurrentRow(playlist.currentRow());
    };
    list->clear();
    list->addItems(playlist.entries());
    showCurrent();
    frame->setTitle(playlist.caption());

    QObject::connect(&playlist, &CurrentPlaylist::entriesReset, list, [&playlist, list] {
        list->clear();
        list->addItems(playlist.entries());
    });
    QObject::connect(&playlist, &CurrentPlaylist::entryAppended, list,
                     [list](const QString &entry) { list->addItem(entry); });
    QObject::connect(&playlist, &CurrentPlaylist::entryRemoved, list, [list](int row) { delete list->takeItem(row); });
    QObject::connect(&playlist, &CurrentPlaylist::currentRowChanged, list, showCurrent);
    QObject::connect(&playlist, &CurrentPlaylist::captionChanged, frame, &QGroupBox::setTitle);

    QObject::connect(list, &QListWidget::currentRowChanged, &playlist, [&playlist, list](int row) {
        keepSelectionOnCurrent(list);
        playlist.setCurrentRow(row);
    });
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] { keepSelectionOnCurrent(list); });
}

} // namespace vx
