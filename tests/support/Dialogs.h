#pragma once

#include "platform/ui/FileList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

namespace vx::test {

// Runs the deletions that closed dialogs asked for (deleteLater), as the event loop would.
inline void deliverDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Selects `name` in a file list, as a click does; false when the list does not show it.
inline bool pick(FileList *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    found.first()->setSelected(true);
    list->setCurrentItem(found.first());
    return true;
}

// Adds the named files to the selection of a multi-selection list, as Ctrl+clicks do; false when the
// list does not show one of them.
inline bool pickAll(FileList *list, const QStringList &names)
{
    for (const QString &name : names) {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        found.first()->setSelected(true);
    }
    return true;
}

} // namespace vx::test
