#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QGroupBox;
class QListWidget;

namespace vx {

// The current playlist: the entries of the main window's playlist box, its selection (the playback
// position), the name of the file it belongs to and the frame caption that names it. The only writer of
// the box and the caption; the operator's clicks move the selection. The selection and the current
// entry are kept one.
class CurrentPlaylist {
public:
    CurrentPlaylist(QListWidget *lstPlaylist, QGroupBox *fraPlaylist);

    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }

    // Empty when the list belongs to no file.
    QString PlaylistFileName() const { return m_fileName; }
    void setPlaylistFileName(const QString &name) { m_fileName = name; }

    QStringList entries() const;
    void setEntries(const QStringList &entries);
    int count() const;
    // The playback position: the current entry, empty when there is none.
    bool hasCurrentEntry() const;
    QString selectedEntry() const;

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
    // written (empty list, or the write failed).
    std::optional<QString> exitSave();

    // "Playlist: " + the name without its last four characters (its extension).
    static QString loadedCaption(const QString &fileName);

private:
    void belongTo(const QString &name);
    void showName(const QString &caption);
    void selectFirst();

    QListWidget *m_list;
    QGroupBox *m_frame;
    QString m_programFolder;
    QString m_fileName;
    QString m_protectedFileName; // unreadable at start-up: the exit save never replaces it
    bool m_untitled = false;
};

} // namespace vx
