#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

namespace vx::test {

// Dates a file's last change a minute back, as a file that was there before the test: the program takes
// one changed in the last two seconds for a copy still in progress, and does not play it yet.
inline bool dateBack(const QString &path, int seconds = 60)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

} // namespace vx::test
