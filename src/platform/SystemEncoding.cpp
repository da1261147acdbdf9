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
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace vx
