#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vx {

class MixerLines;
class SettingsStore;
struct MixerControl;

// "Mixer Volumes": the master, message, CD, Max and Min levels and the choice of the ducked line. Every
// change reaches the mixer at once; Save Settings makes the levels the ones applied at every start.
class frmMixer : public QWidget {
    Q_OBJECT
public:
    frmMixer(MixerLines &lines, SettingsStore &settings, QWidget *owner);

    // Reads the stored line and levels, opens the mixer and applies them.
    void load();

    void optionClick(int line);
    void cmdSaveSettingsClick();
    void cmdExitClick();

    QSlider *sliMaster;
    QLabel *lblMasterVolume;
    QSlider *sliMaxVol;
    QLabel *lblMaxVol;
    QSlider *sliMinVol;
    QLabel *lblMinVol;
    QSlider *sliCDVolume;
    QLabel *lblCDVolume;
    QSlider *sliMessageVolume;
    QLabel *lblMessageVolume;
    std::array<QRadioButton *, 10> Option1{}; // indexes 1..9
    QPushButton *cmdSaveSettings;
    QPushButton *cmdExit;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Level { Master, MaxVol, MinVol, CDVolume, MessageVolume, LevelCount };

    void addLevel(QWidget *frame, Level level, QSlider *&slider, QLabel *&label, const char *sliderName,
                  const char *labelName, QRect sliderTwips, QRect labelTwips);
    void sliderMoved(Level level, int position);
    void levelChange(Level level);
    MixerControl &controlOf(Level level);
    QRect twips(QRect r) const;

    MixerLines &m_lines;
    SettingsStore &m_settings;
    // The percent each level stands at, as its label shows it.
    std::array<int, LevelCount> m_percent{100, 100, 0, 100, 100};
    std::array<QLabel *, LevelCount> m_labels{};
    bool m_placed = false; // centred on the main window since this load
};

} // namespace vx
