#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// A playlist file is plain text in the system's 8-bit encoding, one message file name per line, every
// line ended by CR LF, no header and no byte-order mark.
QByteArray encodePlaylist(const QStringList &entries);

// Every line is one entry, taken unchanged (blanks, commas and quotes included). CR LF, a lone LF and a
// lone CR each end a line, so files edited by hand on any system read as expected. The line end after
// the last line adds no entry; a last line without one is still an entry. Each line is read in the
// system's encoding, or, when it is not text of that encoding, in Windows-1252 (fromSystemEncoding).
QStringList decodePlaylist(const QByteArray &bytes);

// nullopt when the file cannot be opened or read. `isText`, when given, tells whether the file is text in
// the system's encoding (isSystemText): only then does writing its entries give the bytes it holds.
std::optional<QStringList> readPlaylistFile(const QString &path, bool *isText = nullptr);

// Replaces the file as a whole: an interrupted or failed write leaves the previous file as it was.
bool writePlaylistFile(const QString &path, const QStringList &entries);

// A name of a file directly in the program folder: not empty, not "." or "..", and without a slash, a
// backslash or a NUL.
bool isPlainFileName(const QString &name);

} // namespace vx
