#include "platform/SystemEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vx {

QByteArray toSystemEncoding(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString fromSystemEncoding(const QByteArray &bytes)
{
    // A leading byte-order mark is text like any other: dropping it would change a name on every save.
    QStringDecoder decoder(QStringConverter::System,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    QStringDecoder windows("windows-1252");
    // Qt reaches Windows-1252 through ICU; without it, Latin-1, which differs only in 0x80 to 0x9F.
    return windows.isValid() ? QString(windows.decode(bytes)) : QString::fromLatin1(bytes);
}

bool isSystemText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace vx
