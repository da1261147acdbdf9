#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace vx {

// Holds the per-user lock that lets only one copy of the program run. A lock left behind by a copy that
// was killed is recognised by its process id and taken over.
class SingleInstance {
public:
    // lockPath: empty = "vantorix.lock" in the user's runtime folder.
    explicit SingleInstance(const QString &lockPath = {});

    // True when this process holds the lock; false when another running copy holds it.
    bool acquire();

    static QString defaultLockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace vx
