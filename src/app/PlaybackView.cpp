/*
 * Ties the main window's controls to Playback in both directions. showPlaybackInWindow makes only
 * connections: the operator's clicks call playback's handlers, and playback's signals run the show
 * functions, which read its current state afresh and write it to the controls. Nothing is
 * displayed at the time of connecting, so the controls first follow playback at its next signals.
 */
#include "app/PlaybackView.h"

#include "app/PlaybackControls.h"
#include "platform/Twips.h"
#include "playback/Playback.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace vx {

void setLabelColor(QLabel *label, const QColor &color)
{
    // Works on a copy of the label's own palette, so its other colours are kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

namespace {

// How the Options frame shows a mode: its caption, the pause's units (Timed only), the scroll bar.
struct ModeLayout {
    const char *caption;
    int barWidthTwips, pageStep;
};

ModeLayout layoutOf(PlaybackMode mode)
{
    return mode == PlaybackMode::Timed ? ModeLayout{"Time Between Messages", 1935, 10}
                                       : ModeLayout{"CD Tracks Between Messages", 3255, 2};
}

void showMode(const Playback &playback, const PlaybackControls &c)
{
    const bool timed = playback.mode() == PlaybackMode::Timed;
    const ModeLayout layout = layoutOf(playback.mode());
    c.fraOptions->setTitle(layout.caption);
    // The casts give the list one element type; two kinds of widget would not deduce to a common
    // one.
    for (QWidget *unit : {static_cast<QWidget *>(c.optSeconds), static_cast<QWidget *>(c.optMinutes),
                          static_cast<QWidget *>(c.lblSeconds), static_cast<QWidget *>(c.lblMinutes)})
        unit->setVisible(timed);
    c.mnuTimed->setChecked(timed);
    c.mnuAlternate->setChecked(!timed);
    QScrollBar &bar = *c.scrPlay;
    const IntervalRange range = intervalRange(playback.mode());
    // Twips are 1/1440 inch, so at 96 dpi the Timed width of 1935 is 129 pixels and the Alternate
    // width of 3255 is 217.
    bar.resize(twipsToPixels(layout.barWidthTwips, bar.logicalDpiX()), bar.height());
    // Narrowing the range can move the bar's value: at 45, a new maximum of 10 would pull it to
    // 10. The bar then emits valueChanged, which updates the label and passes the new interval to
    // playback.
    bar.setMaximum(range.maximum);
    bar.setMinimum(range.minimum);
    bar.setPageStep(layout.pageStep);
}

void showNowPlaying(const Playback &playback, const PlaybackControls &c)
{
    const NowPlaying &now = playback.nowPlaying();
    // Written only when different, so that the display does not flicker.
    if (c.fraNowPlaying->title() != now.heading)
        c.fraNowPlaying->setTitle(now.heading);
    setLabelColor(c.lblNowPlaying, now.tone == NowPlaying::Tone::Navy ? NavyText : DarkRedText);
    if (c.lblNowPlaying->text() != now.text)
        c.lblNowPlaying->setText(now.text);
}

void showRunning(const Playback &playback, const PlaybackControls &c, bool justStarted)
{
    const bool running = playback.running();
    // Start is updated before the focus is moved below, as a disabled button cannot take the
    // focus.
    c.cmdStart->setEnabled(playback.canStart());
    if (running) {
        c.cmdFinish->setEnabled(true);
        c.cmdStop->setEnabled(true);
        if (justStarted)
            c.cmdStop->setFocus();
    } else {
        // Start takes the focus from the buttons disabled here; else it would fall on Exit, where one
        // stray Space ends the program.
        if (const QWidget *focus = c.cmdStart->window()->focusWidget(); focus == c.cmdFinish || focus == c.cmdStop)
            c.cmdStart->setFocus();
        c.cmdFinish->setEnabled(false);
        c.cmdStop->setEnabled(false);
    }
    for (QAction *item :
         {c.mnuMessages->menuAction(), c.mnuNewPlaylist, c.mnuSavePlaylist, c.mnuOpenPlaylist, c.mnuDeletePlaylist})
        item->setEnabled(!running);
}

} // namespace

void showPlaybackInWindow(Playback &playback, const PlaybackControls &c)
{
    QObject::connect(c.cmdStart, &QPushButton::clicked, &playback, &Playback::cmdStartClick);
    QObject::connect(c.cmdStop, &QPushButton::clicked, &playback, &Playback::cmdStopClick);
    QObject::connect(c.cmdFinish, &QPushButton::clicked, &playback, &Playback::cmdFinishClick);
    // The controls are captured by value. The struct holds only pointers, so the caller's copy may
    // go, but the widgets must outlive these connections.
    QObject::connect(c.scrPlay, &QScrollBar::valueChanged, &playback, [&playback, c](int value) {
        c.lblTime->setText(QString::number(value));
        playback.setInterval(value);
    });
    // Choosing one radio button also switches the other off, and both emit toggled; only the one
    // switched on is passed to playback.
    QObject::connect(c.optSeconds, &QRadioButton::toggled, &playback, [&playback](bool on) {
        if (on)
            playback.optSecondsClick();
    });
    QObject::connect(c.optMinutes, &QRadioButton::toggled, &playback, [&playback](bool on) {
        if (on)
            playback.optMinutesClick();
    });
    // The mode items carry their marks as playback sets them, not as a click toggles them.
    QObject::connect(c.mnuTimed, &QAction::triggered, &playback, [&playback, c](bool checked) {
        // Qt has already toggled the item when triggered arrives, so this puts the old mark back.
        // Clicking Timed while it is marked arrives with checked false, and the mark is set again;
        // a real change of mode moves the marks through showMode.
        c.mnuTimed->setChecked(!checked);
        playback.mnuTimedClick();
    });
    QObject::connect(c.mnuAlternate, &QAction::triggered, &playback, [&playback, c](bool checked) {
        c.mnuAlternate->setChecked(!checked);
        playback.mnuAlternateClick();
    });
    QObject::connect(c.mnuAutoPlay, &QAction::toggled, &playback, &Playback::setAutoPlay);

    // wasRunning lives in the lambda between signals, so Stop gets the focus only on the step from
    // idle to running. Later signals during the same run leave the focus where the operator put
    // it.
    QObject::connect(&playback, &Playback::stateChanged, c.cmdStart, [&playback, c, wasRunning = false]() mutable {
        showRunning(playback, c, playback.running() && !wasRunning);
        wasRunning = playback.running();
    });
    QObject::connect(&playback, &Playback::modeChanged, c.fraOptions, [&playback, c] { showMode(playback, c); });
    // This does not circle with the valueChanged connection above: a scroll bar set to the value
    // it already has emits nothing.
    QObject::connect(&playback, &Playback::intervalChanged, c.scrPlay, &QScrollBar::setValue);
    QObject::connect(&playback, &Playback::nowPlayingChanged, c.lblNowPlaying,
                     [&playback, c] { showNowPlaying(playback, c); });
    QObject::connect(&playback, &Playback::finishCaptionChanged, c.cmdFinish,
                     [&playback, c] { c.cmdFinish->setText(playback.finishCaption()); });
}

} // namespace vx
