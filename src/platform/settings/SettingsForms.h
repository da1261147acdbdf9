#pragma once

#include <QString>

namespace vx {

// The text forms of stored values. A text that cannot be read as its type gives the caller's default.

// "True"/"False" in any letter case, or a decimal number (true unless zero).
bool boolFromSetting(const QString &text, bool defaultValue);
QString settingFromBool(bool value);

// A whole decimal number within [minimum, maximum].
int intFromSetting(const QString &text, int defaultValue, int minimum, int maximum);

// A window coordinate in twips: a decimal number, possibly with a fraction.
double twipsFromSetting(const QString &text, double defaultValue);
QString settingFromTwips(double twips);

} // namespace vx
