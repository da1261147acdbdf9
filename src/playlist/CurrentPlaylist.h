#pragma once

#include "platform/FileIdentity.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// The current playlist: its entries, the current entry (the playback position, which the main window's
// box shows as its selection), the name of the file it belongs to and the caption that names it. The
// window's box shows it and passes the operator's clicks on as setCurrentRow.
class CurrentPlaylist : public QObject {
    Q_OBJECT
public:
    CurrentPlaylist() = default;

    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }

    // Empty when the list belongs to no file.
    QString PlaylistFileName() const { return m_fileName; }
    void setPlaylistFileName(const QString &name) { setFileName(name); }

    QStringList entries() const;
    void setEntries(const QStringList &entries);
    int count() const;
    // The playback position: the current entry, empty when there is none.
    bool hasCurrentEntry() const;
    QString selectedEntry() const;
    int currentRow() const { return m_current; }
    // The operator chose the entry at `row` (-1: none); a row out of range chooses none.
    void setCurrentRow(int row);

    // "Playlist", then the name of the file or "PlayList: Untitled".
    QString caption() const { return m_caption; }

    // The entry after the current one becomes current; after the last, the first.
    void selectNext();
    // Appends `entry` and makes it current.
    void append(const QString &entry);
    // Removes the selected entry, which is the current one, and makes the first one current; false when
    // nothing is selected.
    bool removeSelected();

    // New Playlist: the list is emptied and belongs to no file the operator named. It is saved at exit
    // as Untitled.ply, and Save offers no name for it.
    void clearUntitled();
    bool isUntitled() const { return m_untitled; }

    // The operator opened the playlist file `name`, read as `entries`: they replace the list, which
    // takes the file's name, and the first entry is selected.
    void openFile(const QString &name, const QStringList &entries);
    // The operator saved the list as the file `name`.
    void savedAs(const QString &name);

    // The load at start-up of the playlist named in the settings. A file that is missing (or hidden)
    // loads nothing. A file that exists but cannot be read also loads nothing and is protected: nothing
    // the program writes later replaces it, unless the operator's own save does.
    void startupLoad(const QString &storedName);

    // Writes the whole list to the program folder under PlaylistFileName(); false on any failure. A file
    // that already holds the whole list but is not text of the system's encoding (a playlist of the old
    // desktop in Windows-1252 that the operator did not change) is left byte for byte as it is.
    bool SavePlaylistFile();

    // The save at exit: returns the name to record as the last playlist, or nothing when no file was
    // written (empty list, or the write failed). A list the operator has not changed since it was read
    // from its file is not written: the file may be newer (head office's, arriving through a synced
    // folder); its name is recorded all the same. One whose file is gone is written again.
    std::optional<QString> exitSave();

    // The operator added, deleted or started a new list since it was read from its file or saved.
    bool changedByOperator() const { return m_changedByOperator; }
    // The file as it was when the list was read from it or saved to it; nothing when the list has not.
    std::optional<FileIdentity> fileOnDisk() const { return m_fileOnDisk; }
    // The list's file was replaced on disk by `entries`, read from the file as `identity`: they wait for
    // takeIncoming (playback takes them at its next message; while stopped they are taken at once).
    void offerIncoming(const QStringList &entries, const FileIdentity &identity);
    bool hasIncoming() const { return m_incoming.has_value(); }
    // The list offered last replaces this one, unchanged by the operator. One that came while the current
    // entry played goes on after that entry, where it stands in the new list; else the current entry stays
    // on the same name. An entry is found at its first occurrence at or after its old position, else its
    // first anywhere (a list in a new order); one that is gone leaves the first entry current.
    // False when none waits.
    bool takeIncoming();
    // Playback began the current entry (true), or will play it again (false: cut short or stopped). Moving
    // the selection clears it.
    void setCurrentPlayed(bool played) { m_currentPlayed = played; }

    // "Playlist: " + the name without its last four characters (its extension).
    static QString loadedCaption(const QString &fileName);

signals:
    // The whole list was replaced; no entry is current until currentRowChanged says so.
    void entriesReset();
    void entryAppended(const QString &entry);
    void entryRemoved(int row);
    void currentRowChanged(int row);
    void captionChanged(const QString &caption);
    // The operator changed the list while one offered from disk waited: the operator's list stands, and
    // the file's version was dropped.
    void incomingDropped();

private:
    void setFileName(const QString &name);
    void operatorChanged();
    void recordFileOnDisk();
    void belongTo(const QString &name);
    void showName(const QString &caption);
    void setCaption(const QString &caption);
    void selectFirst();

    QStringList m_entries;
    int m_current = -1;
    QString m_caption = "Playlist";
    QString m_programFolder;
    QString m_fileName;
    QString m_protectedFileName; // unreadable at start-up: the exit save never replaces it
    bool m_untitled = false;
    bool m_changedByOperator = false;
    std::optional<FileIdentity> m_fileOnDisk;
    bool m_currentPlayed = false;
    struct Incoming {
        QStringList entries;
        FileIdentity identity;
        QString after; // the entry that played when it came, at row afterRow; empty: none had
        int afterRow = -1;
    };
    std::optional<Incoming> m_incoming;
};

} // namespace vx
