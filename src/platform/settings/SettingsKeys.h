#pragma once

#include <QString>

namespace vx {

// A key of the settings store: its name as the program writes it (a read finds any letter case), the text
// a read gives when the key is absent, and for a number the range a stored value must lie in. The text
// forms of each kind of value are in SettingsForms.h.
struct SettingKey {
    QString name;
    QString defaultText;
    int minimum = 0;
    int maximum = 0;
};

// Every key the program reads or writes, all in application "Vantorix", section "Settings".
namespace settings {

// The main window's, read at its load and written at its unload, in this order. The geometry is in twips.
inline const SettingKey MainLeft{"MainLeft", "1000"};
inline const SettingKey MainTop{"MainTop", "1000"};
inline const SettingKey MainWidth{"MainWidth", "6500"};
inline const SettingKey MainHeight{"MainHeight", "6500"};
inline const SettingKey ScrollPlayValue{"ScrollPlayValue", "5", 0, 99}; // the pause, or the CD tracks
inline const SettingKey LabelTimeCaption{"LabelTimeCaption", "5"};
inline const SettingKey OptSeconds{"OptSeconds", "True"};
inline const SettingKey OptMinutes{"OptMinutes", "False"};
inline const SettingKey MenuTimed{"MenuTimed", "True"};
inline const SettingKey MenuAlternate{"MenuAlternate", "False"};
inline const SettingKey AutoPlay{"AutoPlay", "False"};
// Read as "PlaylistName" and written as "PlayListName" since the first version: one key.
inline const SettingKey PlaylistName{"PlayListName", "Default.ply"};

// The mixer window's levels (percent) and ducked line, written by Save Settings in this order.
inline const SettingKey LinDevice{"LinDevice", "9", 1, 9};
inline const SettingKey MaxVol{"MaxVol", "100", 0, 100};
inline const SettingKey MinVol{"MinVol", "0", 0, 100};
inline const SettingKey MessageVolume{"MessageVolume", "100", 0, 100};
inline const SettingKey CDVolume{"CDVolume", "100", 0, 100};
inline const SettingKey Setup{"Setup", "True"}; // written, never acted on
inline const SettingKey MasterVolume{"MasterVolume", "100", 0, 100};

// Read, never written: an operator adds them by hand.
inline const SettingKey CDDevice{"CDDevice", ""};       // a drive or a disc image; empty: the default drive
inline const SettingKey MixerDevice{"MixerDevice", ""}; // "pulse", "alsa", "alsa:NAME"; empty: automatic

} // namespace settings

} // namespace vx
