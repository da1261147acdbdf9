#include "platform/settings/SettingsForms.h"

#include <cmath>

namespace vx {

bool boolFromSetting(const QString &text, bool defaultValue)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare("True", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare("False", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    return ok ? number != 0 : defaultValue;
}

QString settingFromBool(bool value)
{
    return value ? "True" : "False";
}

int intFromSetting(const QString &text, int defaultValue, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok && value >= minimum && value <= maximum ? value : defaultValue;
}

double twipsFromSetting(const QString &text, double defaultValue)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // Beyond any screen by far: such a text was not written by the program.
    return ok && std::isfinite(value) && std::fabs(value) <= 1.0e7 ? value : defaultValue;
}

QString settingFromTwips(double twips)
{
    // Single precision, as the stored form has always been; whole numbers carry no decimal point.
    return QString::number(static_cast<float>(twips), 'g', 9);
}

} // namespace vx
