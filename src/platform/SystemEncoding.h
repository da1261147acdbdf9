#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// Text files of the program (playlists) are stored in the system locale's 8-bit encoding, without a
// byte-order mark.
QByteArray toSystemEncoding(const QString &text);
// Bytes that are not text of the system encoding (on a UTF-8 system: not valid UTF-8) come from the old
// desktop and are read in its code page, Windows-1252, so that their accented letters stay letters.
QString fromSystemEncoding(const QByteArray &bytes);
// Whether `bytes` are text in the system encoding: no NUL bytes and no sequences the encoding lacks, so
// that what fromSystemEncoding makes of them encodes back to the same bytes.
bool isSystemText(const QByteArray &bytes);

} // namespace vx
