#pragma once

class QGroupBox;
class QListWidget;

namespace vx {

class CurrentPlaylist;

// Makes the main window's playlist box and its frame show the current playlist from now on: its entries,
// its current entry as the one selection, its caption as the frame's. The operator's clicks and keys in the
// box choose the current entry.
void showPlaylistInBox(CurrentPlaylist &playlist, QListWidget *lstPlaylist, QGroupBox *fraPlaylist);

} // namespace vx
