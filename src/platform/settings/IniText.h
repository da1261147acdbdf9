#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace vx {

// The INI text QSettings writes for these string values, but with the keys in the order given: sections in
// the order of their first key, keys in list order within them. Keys are "Section/Name" (no slash: the
// section QSettings calls General).
QByteArray iniText(const QList<std::pair<QString, QString>> &values);

// The keys of an INI text ("Section/Name") in the order its lines name them. Only for ordering: the values
// are read by QSettings.
QStringList iniKeysInOrder(const QByteArray &text);

} // namespace vx
