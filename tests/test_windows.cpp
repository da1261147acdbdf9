#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "app/frmSplash.h"
#include "help/HelpAccess.h"
#include "help/HelpWindow.h"
#include "help/frmAbout.h"
#include "mixer/frmMixer.h"
#include "platform/ui/Captions.h"
#include "playback/Playback.h"
#include "playlist/PlaylistFile.h"

#include <QAction>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolTip>

#include <map>
#include <optional>

using namespace vx;
using namespace vx::test;

namespace {

// What a control shows of its caption: the room it draws the text in, where in that room the text
// stands, and the size of the text in the control's own font.
struct Caption {
    QString text;
    QRect room;
    QSize size;
    Qt::Alignment alignment;
};

std::optional<Caption> captionOf(QWidget *w)
{
    const QFontMetrics fm(w->font());
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        if (button->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QSize size = fm.size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull())
            size.rwidth() += button->iconSize().width() + 4;
        return Caption{button->text(), button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                       size, Qt::AlignCenter};
    }
    if (auto *frame = qobject_cast<QGroupBox *>(w)) {
        if (frame->title().isEmpty())
            return std::nullopt;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = frame->alignment();
        const QRect label =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        // The title starts where the style puts it and keeps as much room to the frame's right edge.
        const QRect room(label.left(), label.top(), frame->width() - 2 * label.left(), fm.height());
        return Caption{frame->title(), room, fm.size(Qt::TextShowMnemonic, frame->title()),
                       Qt::AlignLeft | Qt::AlignTop};
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().isEmpty())
            return std::nullopt;
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QSize size = label->wordWrap()
                               ? fm.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text()).size()
                               : fm.size(0, label->text());
        return Caption{label->text(), room, size, label->alignment()};
    }
    return std::nullopt;
}

// The sibling drawn over `w` that hides part of `rect` (in w's coordinates), if any.
QWidget *coveringSibling(QWidget *w, const QRect &rect)
{
    const QRect inParent = rect.translated(w->pos());
    const QObjectList &siblings = w->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
        auto *sibling = qobject_cast<QWidget *>(siblings[i]);
        if (sibling && !sibling->isWindow() && sibling->isVisibleTo(w->window())
            && sibling->geometry().intersects(inParent))
            return sibling;
    }
    return nullptr;
}

// Every control of `window` whose caption is not seen whole: larger than its room, or partly under a
// control drawn over it.
QStringList cutCaptions(QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window)
            continue;
        const std::optional<Caption> caption = captionOf(w);
        if (!caption)
            continue;
        const QString name = QString("%1 \"%2\"").arg(w->objectName(), caption->text);
        if (caption->size.width() > caption->room.width() || caption->size.height() > caption->room.height())
            cut << QString("%1: %2 x %3 in %4 x %5")
                       .arg(name)
                       .arg(caption->size.width())
                       .arg(caption->size.height())
                       .arg(caption->room.width())
                       .arg(caption->room.height());
        const QRect drawn = QStyle::alignedRect(w->layoutDirection(), caption->alignment,
                                                caption->size.boundedTo(caption->room.size()), caption->room);
        if (QWidget *over = coveringSibling(w, drawn))
            cut << QString("%1: under %2").arg(name, over->objectName());
    }
    return cut;
}

// The controls placed in a frame that reach above the line the frame draws along its top.
QStringList aboveTheirFrame(QWidget *window)
{
    QStringList above;
    for (QGroupBox *frame : window->findChildren<QGroupBox *>()) {
        // The frame alone, drawn on a clear image: the first row its right side shows on is its top line.
        QImage drawn(frame->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        frame->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        const int x = frame->width() - 4;
        int line = 0;
        while (line < drawn.height() && qAlpha(drawn.pixel(x, line)) == 0)
            ++line;
        for (QWidget *control : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control->isVisibleTo(window) && control->y() <= line)
                above << QString("%1 at %2 over %3's line at %4")
                             .arg(control->objectName())
                             .arg(control->y())
                             .arg(frame->objectName())
                             .arg(line);
        }
    }
    return above;
}

// Every window of the program, as the operator finds it.
struct Windows {
    MainWindowFixture f;
    frmMain *w = nullptr;

    Windows()
    {
        for (const char *name : {"Welcome.wav", "Specials.wav", "Closing.wav"})
            f.addFile(name);
        f.addFile("Default.ply", encodePlaylist({"Welcome.wav", "Specials.wav", "Closing.wav"}));
        QFile::copy(QStringLiteral(VANTORIX_HELP_FILE), f.folder + "vantorix.HLP");
        f.devices.cdTracks = 4;
        w = &f.load();
    }

    QWidget *byName(const QString &name)
    {
        if (name == "frmMain")
            return w;
        if (name == "frmMixer") {
            w->mnuSetupClick();
            return w->mixerWindow();
        }
        if (name == "frmSplash")
            return new frmSplash(w);
        if (name == "frmAbout")
            return new frmAbout(w);
        if (name == "HelpWindow") {
            w->help().showSearch();
            return w->help().window();
        }
        const std::map<QString, QAction *> menus{{"frmOpen", w->mnuOpenPlaylist},
                                                 {"frmSaveFiles", w->mnuSavePlaylist},
                                                 {"frmDeletePlayList", w->mnuDeletePlaylist},
                                                 {"frmAddFiles", w->mnuAddMessages},
                                                 {"frmDeleteFiles", w->mnuDeleteMessages}};
        menus.at(name)->trigger();
        return w->findChild<QWidget *>(name);
    }

    // The main window's texts that change as it is used.
    void bringMainWindowTo(const QString &state)
    {
        Playback &p = w->playback();
        if (state == "playing") {
            p.cmdStartClick();
            p.tmrMessagesTimer();
        } else if (state == "ending") {
            p.cmdStartClick();
            p.cmdFinishClick();
            p.tmrFinishTimer();
        } else if (state == "CD mode") {
            w->mnuAlternate->trigger();
        }
    }
};

} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    // Each window as it opens, and the main window's texts as playback changes them.
    void everyCaptionIsSeenWhole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("state");
        for (const char *name : {"frmMain", "frmSplash", "frmAbout", "frmMixer", "frmOpen", "frmSaveFiles",
                                 "frmDeletePlayList", "frmAddFiles", "frmDeleteFiles", "HelpWindow"})
            QTest::newRow(name) << QString(name) << QString();
        for (const char *state : {"playing", "ending", "CD mode"})
            QTest::addRow("frmMain %s", state) << "frmMain" << QString(state);
    }
    void everyCaptionIsSeenWhole()
    {
        QFETCH(QString, window);
        QFETCH(QString, state);
        Windows all;
        all.bringMainWindowTo(state);
        QWidget *shown = all.byName(window);
        QVERIFY(shown);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QStringList cut = cutCaptions(shown);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        const QStringList above = aboveTheirFrame(shown);
        QVERIFY2(above.isEmpty(), qPrintable(above.join("; ")));
    }

    // Enter presses the button that has the focus, in every window, as Space does.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        const std::pair<const char *, const char *> rows[] = {
            {"frmMain", "cmdAddToPlaylist"},    {"frmMixer", "cmdExit"},
            {"frmOpen", "cmdCancel"},           {"frmSaveFiles", "cmdSave"},
            {"frmDeletePlayList", "cmdDelete"}, {"frmAddFiles", "cmdCancel"},
            {"frmDeleteFiles", "cmdCancel"},    {"frmAbout", "cmdOK"},
            {"HelpWindow", "cmdContents"}};
        for (const auto &[window, button] : rows)
            QTest::addRow("%s %s", window, button) << QString(window) << QString(button);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        Windows all;
        QWidget *shown = all.byName(window);
        shown->show();
        auto *pressed = shown->findChild<QPushButton *>(button);
        QVERIFY(pressed);
        QSignalSpy clicks(pressed, &QPushButton::clicked);
        QTest::keyClick(pressed, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
    }

    // Start hands the focus to Stop, so Enter, then keypad Enter, start and stop playback.
    void enterStartsAndThenStops()
    {
        Windows all;
        frmMain &w = *all.w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.cmdStart->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(w.playback().state().StartFlag);
        QCOMPARE(QApplication::focusWidget(), w.cmdStop);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!w.playback().state().StartFlag);
        QCOMPARE(w.lblNowPlaying->text(), QString("Playback Stopped"));
    }

    // Without the faces the windows were laid out for, a wider face is made smaller until the text fits,
    // also for a text set later; a text that fits again gets its own size back.
    void aWiderFaceIsMadeSmallerUntilItFits()
    {
        QWidget window;
        window.resize(300, 100);
        auto *button = new QPushButton("Delete From Playlist", &window);
        button->setGeometry(8, 8, 145, 25);
        QFont wide("DejaVu Sans");
        wide.setPointSizeF(9.75);
        wide.setBold(true);
        button->setFont(wide);
        auto *label = new QLabel("Welcome.wav", &window);
        label->setGeometry(8, 40, 200, 25);
        label->setFont(wide);
        fitCaptions(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(button->font().family(), QString("DejaVu Sans"));
        QVERIFY(button->font().pointSizeF() < 9.75);
        QCOMPARE(label->font().pointSizeF(), 9.75);
        label->setText("A much longer name of the message now playing.wav");
        window.grab();
        QVERIFY(label->font().pointSizeF() < 9.75);
        label->setText("Closing.wav");
        window.grab();
        QCOMPARE(label->font().pointSizeF(), 9.75);
        QVERIFY2(cutCaptions(&window).isEmpty(), qPrintable(cutCaptions(&window).join("; ")));
    }

    // The name of the message playing keeps the display's own size: where it does not fit, it is cut
    // short with "..." and the tooltip gives the whole name.
    void aLongMessageNameIsCutShortNotShrunk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "Welcome.wav" << false;
        QTest::newRow("too long") << "Sonderangebote der Woche in der Gartenabteilung und im Baumarkt.wav" << true;
    }
    void aLongMessageNameIsCutShortNotShrunk()
    {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        MainWindowFixture f;
        f.addFile(name);
        f.addFile("Default.ply", encodePlaylist({name}));
        frmMain &w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer();
        QCOMPARE(w.fraNowPlaying->title(), QString("Now Playing: "));
        QLabel *label = w.lblNowPlaying;
        QCOMPARE(label->text(), name);

        // Drawn in the display's own font, its ink (navy) inside the label, not cut off at its edges.
        const QImage drawn = label->grab().toImage();
        QCOMPARE(label->font().pointSizeF(), 14.25);
        int left = drawn.width(), right = -1;
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (const QColor c = drawn.pixelColor(x, y); c.blue() > c.red() + 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(left > 0 && right < drawn.width() - 1, qPrintable(QString("ink from %1 to %2").arg(left).arg(right)));
        const QString shown = qobject_cast<ElidedLabel *>(label)->shownText();
        if (cut)
            QVERIFY2(shown.endsWith("...") && name.startsWith(shown.chopped(3)) && shown.size() > 10,
                     qPrintable(shown));
        else
            QCOMPARE(shown, name);

        const QString ownTip = "This is the current or next event to play.";
        QCOMPARE(label->toolTip(), ownTip);
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        QCOMPARE(QToolTip::text(), cut ? name + '\n' + ownTip : ownTip);
        QToolTip::hideText();
    }
};

VX_TEST_MAIN(TestWindows)
#include "test_windows.moc"
