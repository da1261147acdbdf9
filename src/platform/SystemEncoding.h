#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// Text files of the program (playlists) are stored in the system locale's 8-bit encoding, without a
// byte-order mark.
QByteArray toSystemEncoding(const QString &text);
QString fromSystemEncoding(const QByteArray &bytes);
// Whether `bytes` are text in that encoding: no NUL bytes and no sequences the encoding lacks, so that
// what fromSystemEncoding makes of them encodes back to the same bytes.
bool isSystemText(const QByteArray &bytes);

} // namespace vx
