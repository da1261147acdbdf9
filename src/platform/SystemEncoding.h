#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// Text files of the program (playlists) are stored in the system locale's 8-bit encoding, without a
// byte-order mark.
QByteArray toSystemEncoding(const QString &text);
QString fromSystemEncoding(const QByteArray &bytes);

} // namespace vx
