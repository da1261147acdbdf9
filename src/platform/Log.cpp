/*
 * Defines the logging categories with QtInfoMsg as threshold, so debug lines stay off until a
 * logging rule enables them.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlayback, "vx.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSound, "vx.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCd, "vx.cd", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMixer, "vx.mixer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "vx.files", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "vx.desktop", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBoxes, "vx.box", QtInfoMsg)
