#pragma once

#include "platform/FileIdentity.h"

#include <QObject>
#include <QTimer>

namespace vx {

// Waits for the files a follower of the folder reads to settle, so that none is read half-written: a
// file changed less than FileSettleMs ago is left alone, and `timeout` comes once it has stood unchanged
// that long, for the follower to look again. One timer serves many files: it comes when the first of
// them settles, and those still being written then ask again.
class SettleTimer : public QObject {
    Q_OBJECT
public:
    explicit SettleTimer(QObject *parent = nullptr);

    // Whether the file at `path`, as `identity` tells, may be read now; if not, `timeout` comes when it may.
    bool settled(const QString &path, const FileIdentity &identity);

signals:
    void timeout();

private:
    QTimer m_timer;
};

} // namespace vx
