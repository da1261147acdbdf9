#pragma once

#include "app/PlaybackControls.h"
#include "app/Services.h"
#include "platform/Version.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QGroupBox;
class QListWidget;
class QPushButton;

namespace vx {

class CurrentPlaylist;
class Ducking;
class FileList;
class MixerLines;
class Playback;
class PlaylistEditing;
class PlaylistFollower;
class ShopDay;
class frmMixer;
class frmSchedule;
class HelpAccess;
struct SettingValue;

// The main window: its controls and menus, its load and unload, and Exit. The handlers of the controls
// live with playback and the playlist. The controls playback works with are the window's own, held in
// its PlaybackControls part, which playback refers to.
class frmMain : public QMainWindow, public PlaybackControls {
    Q_OBJECT
public:
    explicit frmMain(Services services, QWidget *parent = nullptr);
    ~frmMain() override;

    // The load, run once while the window is still hidden.
    void load();
    // The unload; runs once, when the window closes for any reason, and ends the program.
    void unload();

    void cmdExitClick();
    // The Exit command at the end of the session, unless the program is ending already. Run where no
    // handler, fade or box is half-way: once the event loop has returned.
    void exitAtSessionEnd();
    void mnuSetupClick();
    // "Schedule...": the schedule window, loaded once and then shown again.
    void mnuScheduleClick();
    // Shown, restored if minimized, raised and activated.
    void bringToFront();
    // "About Vantorix...": the About box, modal, over this window.
    void mnuHelpAboutClick();
    HelpAccess &help() { return *m_help; }

    QString ProgramFolder() const { return m_programFolder; }
    CurrentPlaylist &playlist() { return *m_playlist; }
    Playback &playback() { return *m_playback; }
    PlaylistEditing &playlistEditing() { return *m_playlistEditing; }
    MixerLines &mixerLines() { return *m_mixerLines; }
    Ducking &ducking() { return *m_ducking; }
    // The mixer window while it is loaded; null after its close box unloaded it.
    frmMixer *mixerWindow() const;
    // The schedule window while it is open; null before and after.
    frmSchedule *scheduleWindow() const;
    const PlaybackControls &playbackControls() const { return *this; }

    // Controls, named as the operator's guide names them; the rest are in PlaybackControls.
    QGroupBox *fraPlaylist;
    QListWidget *lstPlaylist;
    QPushButton *cmdDeleteFromPlaylist;
    QGroupBox *fraAvailable;
    FileList *filAvailable;
    QPushButton *cmdAddToPlaylist;
    QPushButton *cmdExit;

    QMenu *mnuFile;
    QAction *mnuFileExit;
    QAction *mnuAddMessages;
    QAction *mnuDeleteMessages;
    QAction *mnuSetup;
    QAction *mnuSchedule;
    QMenu *mnuHelp;
    QAction *mnuHelpContents;
    QAction *mnuHelpSearch;
    QAction *mnuHelpAbout;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();
    void loadMixerWindow();
    void stopPlaybackForGood();
    void readWindowSettings();
    QList<SettingValue> windowSettings() const;
    QRect twips(double left, double top, double width, double height) const;

    Services m_services;
    std::unique_ptr<CurrentPlaylist> m_playlist;
    std::unique_ptr<MixerLines> m_mixerLines;
    std::unique_ptr<Ducking> m_ducking;
    QPointer<frmMixer> m_mixerWindow;
    QPointer<frmSchedule> m_scheduleWindow;
    std::unique_ptr<Playback> m_playback;
    // Declared after the playlist, so that it and its dialogs are destroyed before it.
    std::unique_ptr<PlaylistEditing> m_playlistEditing;
    std::unique_ptr<HelpAccess> m_help;
    std::unique_ptr<ShopDay> m_shopDay;
    std::unique_ptr<PlaylistFollower> m_playlistFollower;
    QString m_programFolder;
    // The stored geometry and the pixels it gave, so an unmoved window writes back exactly what it read.
    struct Geometry {
        double left, top, width, height;
    };
    Geometry m_loadedTwips{};
    QRect m_loadedPixels;
    bool m_unloaded = false;
};

} // namespace vx
