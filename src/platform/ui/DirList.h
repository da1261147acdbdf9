#pragma once

#include <QListWidget>
#include <QString>

namespace vx {

// A folder tree in one list: the folders from the drive's top folder down to the current folder, then
// the current folder's sub-folders. Double-clicking a folder (or Enter on it) makes it current.
class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget *parent = nullptr);

    // The top folder of the list, the mount folder of the current drive. A path outside it is shown
    // from "/".
    void setRoot(const QString &root);

    // Makes `folder` current and raises changed() when that is a different folder; false, with
    // nothing changed, when the folder cannot be read.
    bool setPath(const QString &folder);
    // The current folder, without a trailing "/" except for "/" itself.
    QString path() const { return m_path; }

    // The folder each row stands for.
    QString folderAt(int row) const;

signals:
    void changed();

private:
    void fill();

    QString m_root = "/";
    QString m_path;
};

} // namespace vx
