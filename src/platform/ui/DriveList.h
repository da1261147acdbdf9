#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace vx {

// The drives of the machine: the mounted volumes, each named by the folder it is mounted on.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Lists the volumes mounted now, and the chosen drive even if it has gone.
    void refreshDrives();
    // Lists the given mount folders instead.
    void setDrives(const QStringList &roots);
    QStringList drives() const;

    // The mount folder chosen; empty when none is.
    QString drive() const;
    // Chooses the drive; raises driveChanged when that changes the choice.
    void setDrive(const QString &root);

    // The listed drive that holds `path`: the one with the longest mount folder above it.
    QString driveOf(const QString &path) const;

    // A drive is ready while a readable volume is mounted on its folder; a volume that was unmounted
    // or cannot be read is not.
    static bool isReady(const QString &root);

    // The list is read afresh each time it opens, so that a volume mounted meanwhile shows.
    void showPopup() override;

signals:
    void driveChanged();
};

} // namespace vx
