/*
 * Builds the main window and ties its controls to playback, the playlist, the mixer and the
 * settings. The constructor makes the controls first, then the objects behind them, and connects
 * the two. load() comes next, while the window is still hidden: it puts the stored settings into
 * the controls, loads the playlist and sets up the schedule. The close box and the Exit command
 * both end in unload(), which stops playback, saves what the controls show and ends the event
 * loop; m_unloaded keeps that to a single run.
 */
#include "app/frmMain.h"

#include "app/PlaybackView.h"
#include "app/ShopDay.h"
#include "schedule/frmSchedule.h"

#include "help/HelpAccess.h"
#include "help/frmAbout.h"
#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "mixer/frmMixer.h"
#include "platform/Twips.h"
#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Captions.h"
#include "platform/ui/FileList.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/WindowFrame.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditing.h"
#include "playlist/PlaylistFollower.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>

namespace vx {

// CustomizeWindowHint drops the default title-bar buttons, so only the ones listed are asked for:
// minimize and close, but no maximize, in keeping with the window's fixed size.
frmMain::frmMain(Services services, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_services(std::move(services))
{
    setObjectName("frmMain");
    setWindowTitle("Vantorix");
    setWindowIcon(QIcon(":/icons/vantorix.xpm"));
    createControls();
    createMenus();

    // The order matters from here: ducking is built on the mixer lines, and playback on the
    // playlist, the ducking and the lines' state, so each must exist before the next one is given
    // a reference to it.
    m_playlist = std::make_unique<CurrentPlaylist>();
    showPlaylistInBox(*m_playlist, lstPlaylist, fraPlaylist);
    m_mixerLines = std::make_unique<MixerLines>(m_services.mixer, *m_services.boxes, this);
    m_ducking = std::make_unique<Ducking>(*m_mixerLines);
    m_playback = std::make_unique<Playback>(m_services.devices, m_services.asRun, *m_playlist, *m_services.boxes,
                                            *m_ducking, m_mixerLines->state());
    m_playback->setBoxOwner(this);
    tmrMessages = m_playback->tmrMessages;
    tmrInterval = m_playback->tmrInterval;
    tmrFinish = m_playback->tmrFinish;
    tmrAutoPlay = m_playback->tmrAutoPlay;
    mmcontrol1 = m_playback->mmcontrol1;
    MMControl2 = m_playback->MMControl2;
    showPlaybackInWindow(*m_playback, *this);

    connect(cmdExit, &QPushButton::clicked, this, &frmMain::cmdExitClick);
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::cmdExitClick);
    connect(mnuSetup, &QAction::triggered, this, &frmMain::mnuSetupClick);
    connect(mnuSchedule, &QAction::triggered, this, &frmMain::mnuScheduleClick);
    m_help = std::make_unique<HelpAccess>();
    connect(mnuHelpContents, &QAction::triggered, m_help.get(), &HelpAccess::showContents);
    connect(mnuHelpSearch, &QAction::triggered, m_help.get(), &HelpAccess::showSearch);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAboutClick);

    // The last argument is a question, not a value: the lambda reads StartFlag whenever it is
    // called, so the answer is the current one and not that of construction time.
    m_playlistEditing = std::make_unique<PlaylistEditing>(this, *m_playlist, *filAvailable, *m_services.boxes,
                                                          [this] { return m_playback->state().StartFlag; });
    // This names the object that m_playlistEditing holds, not a local one, so the lambdas that
    // capture it stay valid after the constructor returns, for as long as that object is not
    // replaced.
    PlaylistEditing &editing = *m_playlistEditing;
    connect(cmdAddToPlaylist, &QPushButton::clicked, this, [&editing] { editing.cmdAddToPlaylistClick(); });
    connect(filAvailable, &QListWidget::itemDoubleClicked, this, [&editing] { editing.cmdAddToPlaylistClick(); });
    connect(cmdDeleteFromPlaylist, &QPushButton::clicked, this, [&editing] { editing.cmdDeleteFromPlaylistClick(); });
    connect(mnuNewPlaylist, &QAction::triggered, this, [&editing] { editing.mnuNewPlaylistClick(); });
    connect(mnuOpenPlaylist, &QAction::triggered, this, [&editing] { editing.mnuOpenPlaylistClick(); });
    connect(mnuDeletePlaylist, &QAction::triggered, this, [&editing] { editing.mnuDeletePlaylistClick(); });
    connect(mnuSavePlaylist, &QAction::triggered, this, [&editing] { editing.mnuSavePlaylistClick(); });
    connect(mnuAddMessages, &QAction::triggered, this, [&editing] { editing.mnuAddMessagesClick(); });
    connect(mnuDeleteMessages, &QAction::triggered, this, [&editing] { editing.mnuDeleteMessagesClick(); });

    // Esc presses the cancel button, Finish, while it is enabled.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (cmdFinish->isEnabled())
            cmdFinish->click();
    });
}

// Defaulted here and not in the class, because deleting what the unique_ptr members own needs the
// complete types, which the includes above supply.
frmMain::~frmMain() = default;

// Turns a position and size in twips, 1440 to the inch, into pixels. At 96 dpi a pixel is 15
// twips, so a width of 2415 gives 161 pixels. The horizontal dpi serves for both directions.
QRect frmMain::twips(double left, double top, double width, double height) const
{
    return twipsRect(left, top, width, height, logicalDpiX());
}

// Places the controls by hand, without layouts. Coordinates count from the parent's corner, so a
// control inside a frame moves with it, while one whose parent is the client area does not.
void frmMain::createControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    // Buttons and frame captions in the bold system font; the other controls in the plain one, set
    // explicitly, or they would inherit the bold of their frames.
    const QFont bold = windowsFont(9.75, true);
    const QFont normal = windowsFont(8.25);

    auto button = [&](QWidget *parent, const char *name, const QString &caption, QRect geometry, const QString &tip) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setFont(bold);
        b->setGeometry(geometry);
        b->setToolTip(tip);
        b->setAutoDefault(true); // Enter presses the button that has the focus, as Space does
        return b;
    };
    auto frame = [&](const char *name, const QString &caption, QRect geometry) {
        auto *f = new QGroupBox(caption, client);
        f->setObjectName(name);
        f->setFont(bold);
        f->setGeometry(geometry);
        setClassicFrame(f);
        return f;
    };
    auto label = [&](QWidget *parent, const char *name, const QString &caption, QRect geometry) {
        auto *l = new QLabel(caption, parent);
        l->setObjectName(name);
        l->setFont(normal);
        l->setGeometry(geometry);
        return l;
    };

    fraPlaylist = frame("fraPlaylist", "Playlist", twips(120, 240, 2415, 2775));
    lstPlaylist = new QListWidget(fraPlaylist);
    lstPlaylist->setObjectName("lstPlaylist");
    lstPlaylist->setFont(normal);
    lstPlaylist->setGeometry(twips(120, 360, 2175, 1815));
    lstPlaylist->setSelectionMode(QAbstractItemView::SingleSelection);
    // A playlist of up to 32,767 entries is measured a batch at a time between events: it shows at
    // once, and the window stays responsive while the rest is laid out.
    lstPlaylist->setLayoutMode(QListView::Batched);
    lstPlaylist->setToolTip("This is the list of messages to be played, in the order they will be played.");
    cmdDeleteFromPlaylist =
        button(fraPlaylist, "cmdDeleteFromPlaylist", "Delete From Playlist", twips(120, 2280, 2175, 375),
               "Removes the currently selected message from the playlist,");

    fraAvailable = frame("fraAvailable", "Messages Available", twips(2760, 240, 2415, 2775));
    filAvailable = new FileList(fraAvailable);
    filAvailable->setObjectName("filAvailable");
    filAvailable->setFont(normal);
    filAvailable->setGeometry(twips(120, 360, 2175, 1845));
    filAvailable->setToolTip("These are the messages that may be added to the Playlist");
    // Lies over fraAvailable but is a child of the client area, so its place includes the frame's
    // own offset: 2760 + 120 = 2880 across and 240 + 2280 = 2520 down, level with Delete From
    // Playlist in the other frame. If the frame moves, these numbers must move too, and raise()
    // below keeps the button above the frame.
    cmdAddToPlaylist = button(client, "cmdAddToPlaylist", "Add To Playlist", twips(2880, 2520, 2175, 375),
                              "Adds the currently selected message to the playlist.");
    cmdAddToPlaylist->setIcon(QIcon(":/icons/add.xpm"));

    fraOptions = frame("fraOptions", "Time Between Messages", twips(480, 3120, 4335, 1095));
    lblTime = label(fraOptions, "lblTime", "0", twips(240, 360, 615, 495));
    lblTime->setFont(windowsFont(13.5, true));
    lblTime->setAlignment(Qt::AlignCenter);
    lblTime->setFrameShape(QFrame::Box);
    // A label normally lets its parent's background show through; without this the white set in
    // the palette below would not be painted.
    lblTime->setAutoFillBackground(true);
    QPalette timePalette = lblTime->palette();
    timePalette.setColor(QPalette::Window, Qt::white);
    timePalette.setColor(QPalette::WindowText, NavyText);
    lblTime->setPalette(timePalette);
    scrPlay = new QScrollBar(Qt::Horizontal, fraOptions);
    scrPlay->setObjectName("scrPlay");
    scrPlay->setGeometry(twips(840, 360, 1935, 495));
    // The range also guards the stored value that readWindowSettings() puts in later: setValue()
    // clamps, so a stored 150 would become 99.
    scrPlay->setRange(0, 99);
    scrPlay->setPageStep(10);
    optSeconds = new QRadioButton(fraOptions);
    optSeconds->setObjectName("optSeconds");
    optSeconds->setGeometry(twips(2880, 360, 255, 255));
    optSeconds->setToolTip("Selects seconds as the interval between messages.");
    lblSeconds = label(fraOptions, "lblSeconds", "Seconds", twips(3120, 360, 975, 255));
    lblSeconds->setToolTip(optSeconds->toolTip());
    optMinutes = new QRadioButton(fraOptions);
    optMinutes->setObjectName("optMinutes");
    optMinutes->setGeometry(twips(2880, 600, 255, 255));
    optMinutes->setToolTip("Selects minutes as the interval between messages.");
    optMinutes->setChecked(true);
    lblMinutes = label(fraOptions, "lblMinutes", "Minutes", twips(3120, 600, 1095, 255));
    lblMinutes->setToolTip(optMinutes->toolTip());

    fraNowPlaying = frame("fraNowPlaying", QString(), twips(120, 4200, 5055, 735));
    lblNowPlaying = new ElidedLabel(fraNowPlaying); // it shows the names of messages and tracks
    lblNowPlaying->setObjectName("lblNowPlaying");
    lblNowPlaying->setGeometry(twips(240, 240, 4575, 375));
    lblNowPlaying->setFont(windowsFont(14.25, true, true));
    lblNowPlaying->setAlignment(Qt::AlignCenter);
    lblNowPlaying->setToolTip("This is the current or next event to play.");
    setLabelColor(lblNowPlaying, NavyText);

    cmdStart = button(client, "cmdStart", "Start", twips(120, 5160, 975, 495),
                      "Begins playback of messages and/or CD tracks.");
    cmdFinish = button(client, "cmdFinish", "Finish", twips(1560, 5160, 975, 495),
                       "Ends playback after currently playing event ends.");
    cmdFinish->setEnabled(false);
    cmdStop = button(client, "cmdStop", "Stop", twips(2640, 5160, 975, 495),
                     "Stops playback of currently running elements immediately.");
    cmdStop->setEnabled(false);
    cmdExit = button(client, "cmdExit", "Exit", twips(4080, 5160, 975, 495), "Stops playback and ends program.");

    cmdAddToPlaylist->raise();
    // At 96 dpi this is 355 by 400 pixels. It holds only until readWindowSettings() puts the
    // stored size in its place.
    setFixedOuterSize(this, QSize(twipsToPixels(5325, logicalDpiX()), twipsToPixels(6000, logicalDpiX())));
    fitCaptions(this);
}

void frmMain::createMenus()
{
    auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    mnuFile = menuBar()->addMenu("&File");
    mnuFile->setObjectName("mnuFile");
    mnuNewPlaylist = item(mnuFile, "mnuNewPlaylist", "&New Playlist");
    mnuNewPlaylist->setShortcut(QKeySequence("Ctrl+N"));
    mnuOpenPlaylist = item(mnuFile, "mnuOpenPlaylist", "&Open Playlist");
    mnuOpenPlaylist->setShortcut(QKeySequence("Ctrl+O"));
    mnuDeletePlaylist = item(mnuFile, "mnuDeletePlaylist", "&Delete Playlist");
    mnuFile->addSeparator();
    mnuSavePlaylist = item(mnuFile, "mnuSavePlaylist", "&Save Playlist");
    mnuSavePlaylist->setShortcut(QKeySequence("Ctrl+S"));
    mnuFile->addSeparator();
    mnuFileExit = item(mnuFile, "mnuFileExit", "E&xit");

    mnuMessages = menuBar()->addMenu("&Messages");
    mnuMessages->setObjectName("mnuMessages");
    mnuAddMessages = item(mnuMessages, "mnuAddMessages", "&Add Messages");
    mnuDeleteMessages = item(mnuMessages, "mnuDeleteMessages", "&Delete Messages");
    mnuMessages->addSeparator();
    mnuTimed = item(mnuMessages, "mnuTimed", "Timed");
    mnuTimed->setCheckable(true);
    mnuTimed->setChecked(true);
    mnuAlternate = item(mnuMessages, "mnuAlternate", "Alternate With CD Tracks ");
    mnuAlternate->setCheckable(true);
    mnuMessages->addSeparator();
    mnuAutoPlay = item(mnuMessages, "mnuAutoPlay", "AutoPlay");
    mnuAutoPlay->setCheckable(true);

    // An action placed directly on the menu bar, with no menu below it: choosing it fires
    // triggered() at once. Schedule, next, works the same way.
    mnuSetup = menuBar()->addAction("&Mixer");
    mnuSetup->setObjectName("mnuSetup");

    mnuSchedule = menuBar()->addAction("Sch&edule...");
    mnuSchedule->setObjectName("mnuSchedule");

    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelp->setObjectName("mnuHelp");
    mnuHelpContents = item(mnuHelp, "mnuHelpContents", "&Contents");
    mnuHelpSearch = item(mnuHelp, "mnuHelpSearch", "&Search For Help On...");
    mnuHelp->addSeparator();
    mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", "&About Vantorix...");
}

// Fills the window built by the constructor. The folder is set before the playlist is loaded, and
// the settings are in the controls before playback is told the mode and the interval unit from
// them. The schedule and the playlist follower come last, as they work on a playlist and a
// playback that are already set up.
void frmMain::load()
{
    m_help->InitHelp(this, m_services.programFolder);
    m_playback->beginLoad();

    m_programFolder = m_services.programFolder;
    // Ensures one closing slash: "/opt/app" becomes "/opt/app/", and a folder that already ends in
    // a slash stays as it is.
    if (!m_programFolder.endsWith('/'))
        m_programFolder += '/';
    m_playlist->setProgramFolder(m_programFolder);

    filAvailable->setPattern("*.wav");
    filAvailable->setPath(m_programFolder);

    loadMixerWindow();
    readWindowSettings();
    const QString storedPlaylist = m_services.settings->text(settings::PlaylistName);

    setWindowTitle("Vantorix V." + QString::number(VersionMajor));
    m_playlist->startupLoad(storedPlaylist);

    m_playback->loadMode(mnuAlternate->isChecked());

    // Restoring a radio button with setChecked() emits no clicked(), so playback is told of the
    // chosen unit by a direct call.
    if (optMinutes->isChecked())
        m_playback->optMinutesClick();
    else
        m_playback->optSecondsClick();

    m_shopDay = std::make_unique<ShopDay>(m_programFolder, *m_playback);
    m_playlistFollower = std::make_unique<PlaylistFollower>(*m_playlist, [this] { return m_playback->running(); });
}

void frmMain::readWindowSettings()
{
    const SettingsStore &stored = *m_services.settings;
    // The stored twips are kept along with the pixels they came to, so that windowSettings() can
    // recognise a window that has not moved and write the old numbers back.
    m_loadedTwips = {stored.twips(settings::MainLeft), stored.twips(settings::MainTop),
                     stored.twips(settings::MainWidth), stored.twips(settings::MainHeight)};
    m_loadedPixels = twips(m_loadedTwips.left, m_loadedTwips.top, m_loadedTwips.width, m_loadedTwips.height);
    // Position and size are the outer ones, title bar and borders included.
    move(m_loadedPixels.topLeft());
    setFixedOuterSize(this, m_loadedPixels.size());

    scrPlay->setValue(stored.number(settings::ScrollPlayValue));
    lblTime->setText(stored.text(settings::LabelTimeCaption));
    // The two buttons share a parent, so they exclude each other, and the checked one cannot be
    // unchecked directly. With Seconds stored true and Minutes false, the first call switches both
    // and the second changes nothing. With both stored true, Minutes wins as the later call; with
    // both false, Minutes stays checked from createControls().
    optSeconds->setChecked(stored.flag(settings::OptSeconds));
    optMinutes->setChecked(stored.flag(settings::OptMinutes));
    mnuTimed->setChecked(stored.flag(settings::MenuTimed));
    mnuAlternate->setChecked(stored.flag(settings::MenuAlternate));
    mnuAutoPlay->setChecked(stored.flag(settings::AutoPlay));
}

QList<SettingValue> frmMain::windowSettings() const
{
    QList<SettingValue> values;
    // The place of a minimized window says nothing about where it belongs, so the four position
    // and size values are then left out of the list; the other settings are added either way.
    if (!isMinimized()) {
        const double dpi = logicalDpiX();
        const QRect now(pos(), outerSize(this));
        // An unchanged coordinate gives back the stored twips, because the trip through whole
        // pixels would shift them. At 96 dpi a stored 1000 lies between 66 pixels, which are 990
        // twips, and 67, which are 1005; converted anew at each exit, the setting would change
        // without the window having been moved.
        auto coordinate = [&](int pixels, int loadedPixels, double loadedTwips) {
            return settingFromTwips(pixels == loadedPixels ? loadedTwips : pixelsToTwips(pixels, dpi));
        };
        values = {{settings::MainLeft, coordinate(now.x(), m_loadedPixels.x(), m_loadedTwips.left)},
                  {settings::MainTop, coordinate(now.y(), m_loadedPixels.y(), m_loadedTwips.top)},
                  {settings::MainWidth, coordinate(now.width(), m_loadedPixels.width(), m_loadedTwips.width)},
                  {settings::MainHeight, coordinate(now.height(), m_loadedPixels.height(), m_loadedTwips.height)}};
    }
    values += {{settings::ScrollPlayValue, QString::number(scrPlay->value())},
               {settings::LabelTimeCaption, lblTime->text()},
               {settings::OptSeconds, settingFromBool(optSeconds->isChecked())},
               {settings::OptMinutes, settingFromBool(optMinutes->isChecked())},
               {settings::MenuTimed, settingFromBool(mnuTimed->isChecked())},
               {settings::MenuAlternate, settingFromBool(mnuAlternate->isChecked())},
               {settings::AutoPlay, settingFromBool(mnuAutoPlay->isChecked())}};
    return values;
}

void frmMain::unload()
{
    if (m_unloaded)
        return;
    // Set before the work starts, so that a second call, even one arriving while the steps below
    // still run, returns at once and nothing is saved twice.
    m_unloaded = true;
    // The close box may come in the middle of a fade, as Exit may.
    stopPlaybackForGood();
    m_help->QuitHelp();
    QList<SettingValue> values = windowSettings();
    // With no value from exitSave(), the playlist name is left out of what is saved.
    if (const std::optional<QString> saved = m_playlist->exitSave())
        values.append({settings::PlaylistName, *saved});
    // A store that refuses the save keeps its previous file; the program ends all the same.
    m_services.settings->save(values);
    // Closing this window need not end the loop while another window is open, so the loop is told
    // to end explicitly.
    QCoreApplication::exit(0);
}

// close() leads through closeEvent() to unload(), which calls stopPlaybackForGood() again. That
// method therefore has to bear being run twice. Stopping first means that nothing is playing while
// the mixer window closes.
void frmMain::cmdExitClick()
{
    stopPlaybackForGood();
    if (m_mixerWindow)
        m_mixerWindow->close();
    close();
}

void frmMain::exitAtSessionEnd()
{
    // Nothing is left to do if the window was closed before the session ended. Otherwise whichever
    // of the two calls below reaches unload() first does the work, and the other returns at
    // m_unloaded.
    if (m_unloaded)
        return;
    cmdExitClick();
    // A window that was never shown gets no close event.
    unload();
}

void frmMain::stopPlaybackForGood()
{
    // A fade in progress ends at its next step, before anything is saved, and the handler that waits
    // for it does not go on: the program ends with nothing left running beneath it.
    m_ducking->stopFading();
    m_playback->end();
}

frmMixer *frmMain::mixerWindow() const
{
    return m_mixerWindow;
}

void frmMain::loadMixerWindow()
{
    m_mixerWindow = new frmMixer(*m_mixerLines, *m_services.settings, this);
    m_mixerWindow->load();
}

void frmMain::mnuHelpAboutClick()
{
    // Shown, not run in a loop of its own: opened during a fade, it would hold that fade and the message
    // tick beneath it until it closed, and unattended playback would stop meanwhile.
    auto *about = new frmAbout(this);
    // Each use of the command makes a new dialog; without this attribute the closed ones would
    // stay as children of the main window until it is destroyed.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void frmMain::bringToFront()
{
    // raise() and activateWindow() do not restore a minimized window, so that is done first;
    // show() covers one that is hidden.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void frmMain::mnuSetupClick()
{
    // Normally load() has already made the mixer window; it is made again here if the pointer is
    // null.
    if (!m_mixerWindow)
        loadMixerWindow();
    m_mixerWindow->show();
    m_mixerWindow->raise();
    m_mixerWindow->activateWindow();
}

void frmMain::mnuScheduleClick()
{
    // Made on first use and then kept. The connections below are made together with the window, so
    // opening it again does not double them.
    if (!m_scheduleWindow) {
        frmSchedule::Sources sources;
        sources.programFolder = m_programFolder;
        sources.playlistEntries = [this] { return m_playlist->entries(); };
        m_scheduleWindow = new frmSchedule(sources, *m_services.boxes, this);
        // The window follows the file on disk; what it saves is played from at once.
        if (m_shopDay) {
            ScheduleSource &source = m_shopDay->source();
            connect(&source, &ScheduleSource::changed, m_scheduleWindow, &frmSchedule::fileChanged);
            connect(m_scheduleWindow, &frmSchedule::saved, &source, &ScheduleSource::reload);
        }
    }
    m_scheduleWindow->show();
    m_scheduleWindow->raise();
    m_scheduleWindow->activateWindow();
}

frmSchedule *frmMain::scheduleWindow() const
{
    return m_scheduleWindow;
}

// Events arrive here as early as the constructor, where setWindowTitle() sends one before
// m_playback exists. The tests on the event type come first and keep m_playback untouched until
// the window is shown or activated. The event goes on to QMainWindow in either case.
bool frmMain::event(QEvent *event)
{
    // The first showing counts as the first activation: without a window manager (a kiosk session) or
    // under focus-stealing prevention the window is shown but never activated, and AutoPlay must start
    // all the same. The activation that may follow finds the first one done and arms nothing again.
    if (event->type() == QEvent::WindowActivate
        || (event->type() == QEvent::Show && m_playback->state().FirstActivateFlag))
        m_playback->formActivate();
    return QMainWindow::event(event);
}

// The close box and close() from cmdExitClick() both arrive here. The event is accepted whatever
// happens in unload(), so a failed save cannot keep the window open.
void frmMain::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}

} // namespace vx
