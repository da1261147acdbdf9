#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vx {

// Copies `source` over `target` through a temporary file beside the target that takes the target's
// name only once it is whole: the target is always either its old self or a complete copy. A source
// that is the target itself (by any path) is left as it is. `onProgress` hears the bytes copied so far
// and cancels the copy by returning false. The copy keeps the source's modification time. Returns
// nothing on success, else the reason it failed.
std::optional<QString> copyFileSafely(const QString &source, const QString &target,
                                      const std::function<bool(qint64)> &onProgress = {});

// Deletes a file; one that is already gone counts as deleted. Returns nothing on success, else the
// reason it failed.
std::optional<QString> deleteFile(const QString &path);

// `name` in `folder`, with one "/" between them: none is added after a folder that ends in one ("/").
QString pathInFolder(const QString &folder, const QString &name);

// A failure message: its first line, then one line per file that failed.
QString failureText(const QString &headline, const QStringList &failures);

} // namespace vx
