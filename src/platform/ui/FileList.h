#pragma once

#include "platform/FolderWatch.h"

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace vx {

// A list of the normal files of one folder that match a wildcard pattern, compared without regard to
// letter case, sorted by name. Hidden files (the temporary names of Syncthing and rsync among them) are
// never listed. It follows the folder: files that come, go or are renamed show within a second.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    void setPath(const QString &folder);
    QString path() const { return m_folder; }
    void setPattern(const QString &pattern);
    QString pattern() const { return m_pattern; }

    // Reads the folder again; the selection is kept by name where the file is still there.
    void refresh();

    QStringList fileNames() const;
    QString currentFileName() const;
    QStringList selectedFileNames() const;

private:
    QStringList readNames() const;
    // Lists `names`; the selection is kept by name where the file is still there.
    void showNames(const QStringList &names);

    QString m_folder;
    FolderWatch m_watch;
    QString m_pattern = "*.*";
};

} // namespace vx
