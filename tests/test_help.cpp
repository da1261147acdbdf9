/*
 * Tests the program's help from outside: keys and menu actions go in, and the help window's
 * current topic, index and page come out. Most tests build a Program, which puts the help file
 * into the fixture's folder, loads the main window and shows it. Expected topics are given as
 * numbers, which topicOf turns into ids through its own parsed copy of the shipped file, so a
 * reworded or renamed topic needs no change in the number tables. Where a box waits for the
 * operator, a zero timer is queued before the box is opened and acts on it once events run; its
 * findings are kept in locals and checked after the box is gone.
 */
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "app/frmSplash.h"
#include "help/ContextIds.h"
#include "help/HelpAccess.h"
#include "help/HelpFile.h"
#include "help/HelpWindow.h"
#include "help/frmAbout.h"
#include "mixer/frmMixer.h"
#include "platform/Twips.h"
#include "platform/Version.h"
#include "platform/ui/MessageBoxes.h"
#include "playlist/CurrentPlaylist.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace vx;
using namespace vx::test;

namespace {

// The About box's version line.
const QString VersionText = QString("Version %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);

// The help file as it ships, from the source tree.
const QString ShippedHelpFile = QStringLiteral(VANTORIX_HELP_FILE);

// The file is parsed on the first call and kept for the rest of the run. A load that fails leaves
// isLoaded() false, so the next call tries again, and the caller gets an unloaded file rather than
// an error.
const HelpFile &shippedHelp()
{
    static HelpFile file;
    if (!file.isLoaded())
        file.load(ShippedHelpFile);
    return file;
}

// A missing topic gives a text such as "<no topic for 250>". An empty string would not do: the
// help window's own topic is empty when it has nothing to show, and the two would then compare
// equal.
QString topicOf(int number)
{
    const HelpTopic *topic = shippedHelp().byContext(number);
    return topic ? topic->id : QString("<no topic for %1>").arg(number);
}

// A loaded main window over a program folder that holds the help file (or not), shown like the program's.
struct Program {
    MainWindowFixture f;
    frmMain *w = nullptr;

    explicit Program(bool withHelpFile = true)
    {
        if (withHelpFile)
            QFile::copy(ShippedHelpFile, f.folder + "vantorix.HLP");
        w = &f.load();
        w->show();
    }
    QString helpPath() const { return f.folder + "vantorix.HLP"; }
    // Ask again after each step instead of keeping the pointer: it is null until help is first
    // opened, and null again after QuitHelp().
    HelpWindow *viewer() const { return w->help().window(); }

    // F1 in a box that waits for the operator: the topic the help window shows, and whether it takes
    // typing (its index's keyword field) while the box still waits.
    struct HelpInBox {
        // The defaults count as failure: if F1 opens no help window, the topic stays empty and
        // typed stays false, so the caller's checks fail.
        QString topic;
        bool typed = false;
    };
    // Call this while the box is shown and active. The key goes to the box's native window, the
    // way the platform delivers it.
    HelpInBox pressF1In(QWidget *box) const
    {
        HelpInBox seen;
        QTest::keyClick(box->windowHandle(), Qt::Key_F1);
        if (HelpWindow *help = viewer()) {
            // Read before the index is opened, so that it is the topic F1 itself chose.
            seen.topic = help->currentTopic();
            help->showIndex();
            // Nothing focuses the keyword field here, so showIndex() has to do it. Qt drops keys
            // sent to a window that a modal one blocks, so an "m" in the field shows both that the
            // field has the focus and that the waiting box does not block help.
            QTest::keyClick(help->windowHandle(), Qt::Key_M);
            seen.typed = help->txtKeyword->text() == "m";
        }
        return seen;
    }
};

// A window as the dialogs of the program are built: a dialog named after it, with named buttons.
QDialog *standIn(QWidget *owner, const QString &name, const QStringList &buttons)
{
    // An owner deletes the dialog along with itself. With nullptr the caller must keep it, as the
    // "stray" row does.
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(name);
    // The name serves as caption and as object name; the tests find the button by the latter.
    // There is no layout, since only names and ownership matter here.
    for (const QString &button : buttons)
        (new QPushButton(button, dialog))->setObjectName(button);
    return dialog;
}

} // namespace

// Qt Test runs a slot ending in _data first to fill a table, then runs the slot of the same name
// without the suffix once per row. Column names and types must match the QFETCH lines.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // F1, as the window system delivers it: to the open menu, else to the focused control, else the window.
    void f1AsksForTheNumberOfTheObjectInQuestion_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus"); // a control to focus, "menu>item" to highlight, empty for none
        // 0 means that F1 must open no help window. Other numbers are compared by topic, so two
        // numbers answered by the same topic cannot be told apart here.
        QTest::addColumn<int>("number");
        QTest::newRow("list with its own number") << "frmMain"
                                                  << "lstPlaylist" << 250;
        QTest::newRow("file list") << "frmMain"
                                   << "filAvailable" << 240;
        QTest::newRow("scroll bar") << "frmMain"
                                    << "scrPlay" << 220;
        QTest::newRow("button with its own number") << "frmMain"
                                                    << "cmdAddToPlaylist" << 230;
        QTest::newRow("option button takes its frame's") << "frmMain"
                                                         << "optSeconds" << 210;
        QTest::newRow("button takes the window's") << "frmMain"
                                                   << "cmdStart" << 10;
        // A frame without a number does not end the search: it goes on outward to the window,
        // which gives 10.
        QTest::newRow("button in a frame without number") << "frmMain"
                                                          << "cmdDeleteFromPlaylist" << 10;
        QTest::newRow("main window without focus child") << "frmMain"
                                                         << "" << 10;
        QTest::newRow("mixer slider") << "frmMixer"
                                      << "sliMinVol" << 360;
        QTest::newRow("mixer line option") << "frmMixer"
                                           << "Option1_9" << 360;
        // The control's name alone does not settle the number: it counts together with its window.
        // The same holds for cmdOK, which gives 350, 810 or 910 depending on the window it is in.
        QTest::newRow("mixer Exit, not the main window's") << "frmMixer"
                                                           << "cmdExit" << 360;
        QTest::newRow("About box OK") << "frmAbout"
                                      << "cmdOK" << 350;
        QTest::newRow("splash window") << "frmSplash"
                                       << "" << 340;
        QTest::newRow("New Playlist") << "frmMain"
                                      << "mnuFile>mnuNewPlaylist" << 260;
        QTest::newRow("Open Playlist") << "frmMain"
                                       << "mnuFile>mnuOpenPlaylist" << 270;
        QTest::newRow("Delete Playlist") << "frmMain"
                                         << "mnuFile>mnuDeletePlaylist" << 280;
        QTest::newRow("Save Playlist") << "frmMain"
                                       << "mnuFile>mnuSavePlaylist" << 290;
        QTest::newRow("Add Messages") << "frmMain"
                                      << "mnuMessages>mnuAddMessages" << 300;
        QTest::newRow("Delete Messages") << "frmMain"
                                         << "mnuMessages>mnuDeleteMessages" << 310;
        QTest::newRow("Timed") << "frmMain"
                               << "mnuMessages>mnuTimed" << 320;
        QTest::newRow("Alternate") << "frmMain"
                                   << "mnuMessages>mnuAlternate" << 330;
        // An item with no number falls back to the window's 10, as a button does.
        QTest::newRow("menu item without number") << "frmMain"
                                                  << "mnuMessages>mnuAutoPlay" << 10;
        // The text after '>' is empty, so the menu is opened with no item made active.
        QTest::newRow("open menu, nothing highlighted") << "frmMain"
                                                        << "mnuHelp>" << 10;
        QTest::newRow("delete-messages Delete") << "frmDeleteFiles"
                                                << "cmdOK" << 810;
        QTest::newRow("add-messages OK, same name") << "frmAddFiles"
                                                    << "cmdOK" << 910;
        QTest::newRow("add-messages Cancel") << "frmAddFiles"
                                             << "cmdCancel" << 820;
        QTest::newRow("open dialog Open") << "frmOpen"
                                          << "cmdOpen" << 1010;
        QTest::newRow("save dialog Save") << "frmSaveFiles"
                                          << "cmdSave" << 1110;
        QTest::newRow("delete-playlist window") << "frmDeletePlayList"
                                                << "" << 1120;
        // The box has no object name to look up, so the answer has to come from its owner, the
        // mixer.
        QTest::newRow("unnamed box over the mixer") << "box over frmMixer"
                                                    << "cmdOK" << 360;
        // Neither the dialog nor an owner leads to a number, so F1 stays without effect.
        QTest::newRow("window of no one") << "stray"
                                          << "cmdOK" << 0;
    }

    void f1AsksForTheNumberOfTheObjectInQuestion()
    {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(int, number);
        Program p;
        // Declared after p, so these windows are destroyed first, while the main window still
        // exists. Windows with an owner are left to that owner.
        std::unique_ptr<QWidget> owned; // windows of no owner
        QWidget *target = nullptr;
        if (window == "frmMain") {
            target = p.w;
        } else if (window == "frmMixer") {
            p.w->mnuSetupClick();
            target = p.w->mixerWindow();
        } else if (window == "frmAbout") {
            target = new frmAbout(p.w);
        } else if (window == "frmSplash") {
            owned = std::make_unique<frmSplash>();
            target = owned.get();
        } else if (window == "box over frmMixer") {
            target = standIn(p.w->mixerWindow(), QString(), {"cmdOK"});
        } else if (window == "stray") {
            owned.reset(standIn(nullptr, "stray", {"cmdOK"}));
            target = owned.get();
        } else {
            target = standIn(p.w, window, {"cmdOK", "cmdCancel", "cmdOpen", "cmdSave", "cmdDelete"});
        }
        // Needed before the key is sent: a widget that was not yet shown may have no native
        // window, and windowHandle() would be null.
        target->show();

        QMenu *menu = nullptr;
        if (focus.contains('>')) {
            const QStringList names = focus.split('>');
            menu = p.w->findChild<QMenu *>(names[0]);
            QVERIFY(menu);
            // popup() returns at once, unlike exec(), so the test can go on with the menu open.
            menu->popup(p.w->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QApplication::activePopupWidget() == menu);
            if (!names[1].isEmpty())
                menu->setActiveAction(p.w->findChild<QAction *>(names[1]));
        } else if (!focus.isEmpty()) {
            QWidget *control = target->findChild<QWidget *>(focus);
            QVERIFY(control);
            control->setFocus();
            // The window's own focus child is asked for, not the application's, so the check also
            // holds when the window is not the active one.
            QCOMPARE(target->focusWidget(), control);
        } else if (QWidget *focused = target->focusWidget()) {
            // Showing a window can give the focus to one of its controls. Left there, F1 would ask
            // for that control's number instead of the window's.
            focused->clearFocus();
        }

        // Sent to the window even when a menu is open; Qt passes keys on to the active popup, so
        // the menu still gets it first.
        QTest::keyClick(target->windowHandle(), Qt::Key_F1);

        if (number == 0) {
            QVERIFY(!p.viewer());
            return;
        }
        QVERIFY(p.viewer());
        QVERIFY(p.viewer()->isVisible());
        QCOMPARE(p.viewer()->currentTopic(), topicOf(number));
        if (menu) // closed, or the help window could not be used
            QVERIFY(!QApplication::activePopupWidget());
    }

    void helpFilePathHasOneSlash_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("without slash") << "/opt/vantorix"
                                       << "/opt/vantorix/vantorix.HLP";
        QTest::newRow("with slash") << "/opt/vantorix/"
                                    << "/opt/vantorix/vantorix.HLP";
        QTest::newRow("blanks around") << "  /opt/vantorix/ "
                                       << "/opt/vantorix/vantorix.HLP";
        QTest::newRow("blanks, no slash") << " /opt/vantorix  "
                                          << "/opt/vantorix/vantorix.HLP";
        // The folder is itself the slash, so removing or adding one without a check would give
        // "vantorix.HLP" or "//vantorix.HLP".
        QTest::newRow("root folder") << "/"
                                     << "/vantorix.HLP";
    }

    void helpFilePathHasOneSlash()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        HelpAccess help;
        // No window and no existing folder are needed: this looks at the joined path alone.
        help.InitHelp(nullptr, folder);
        QCOMPARE(help.helpFilePath(), path);
    }

    void helpMenuReachesTheHelpWindow()
    {
        Program p;
        QCOMPARE(p.w->help().helpFilePath(), p.helpPath());
        QVERIFY(!p.viewer());
        p.w->help().QuitHelp(); // before any help was opened: nothing to close, nothing breaks
        QVERIFY(!p.viewer());

        p.w->mnuHelpContents->trigger();
        HelpWindow *viewer = p.viewer();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewer->currentTopic(), QString("contents"));
        QVERIFY(!viewer->isIndexShown());
        // A modal help window would keep the operator from following the help in the main window.
        QVERIFY(!QApplication::activeModalWidget()); // the program goes on

        p.w->mnuHelpSearch->trigger();
        QCOMPARE(p.viewer(), viewer); // the same window, not a second one
        QVERIFY(viewer->isIndexShown());
        QCOMPARE(viewer->txtKeyword->text(), QString());
        QVERIFY(!viewer->lstIndex->currentItem());
        QVERIFY(viewer->lstIndex->selectedItems().isEmpty());
        // More lines than topics, so an index holding just one line per topic would fail here.
        QVERIFY(viewer->lstIndex->count() > int(shippedHelp().topics().size()));

        // Typing narrows the index to the word and picks it; Enter shows its topic.
        viewer->txtKeyword->setFocus();
        QTest::keyClicks(viewer->txtKeyword, "duck");
        // Lines that do not match are hidden, not removed, so the count stays and each row can be
        // checked both ways. A word inside a line keeps it visible, but the line picked below must
        // begin with the word.
        for (int row = 0; row < viewer->lstIndex->count(); ++row) {
            const QListWidgetItem *item = viewer->lstIndex->item(row);
            QCOMPARE(item->isHidden(), !item->text().contains("duck", Qt::CaseInsensitive));
        }
        QVERIFY(viewer->lstIndex->currentItem());
        QVERIFY(viewer->lstIndex->currentItem()->text().startsWith("duck", Qt::CaseInsensitive));
        QTest::keyClick(viewer->txtKeyword, Qt::Key_Return);
        QCOMPARE(viewer->currentTopic(), shippedHelp().byId("ducking")->id);

        p.w->help().QuitHelp();
        QVERIFY(!p.viewer());
        p.w->help().QuitHelp(); // twice is as safe
    }

    void closingTheProgramClosesHelp()
    {
        Program p;
        p.w->mnuHelpContents->trigger();
        // A QPointer becomes null when its object is deleted, so the check after close() proves
        // that the window is gone and not merely hidden.
        QPointer<HelpWindow> viewer = p.viewer();
        QVERIFY(viewer);
        p.w->close(); // the unload
        QVERIFY(!viewer);
        // The unload asked the application to end, which would end every later event loop at once.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // One loop is run here to use up that request. The timer ends it even if the request alone
        // would not.
        QCoreApplication::exec();
    }

    void linksAndHistory()
    {
        // Stands alone, without a main window or a HelpAccess, and reads the shipped file
        // directly.
        HelpWindow viewer(ShippedHelpFile);
        viewer.showContents();
        QVERIFY(!viewer.cmdBack->isEnabled());
        // Emits what the page sends when a link is clicked, so no position in the text has to be
        // found.
        emit viewer.page->anchorClicked(QUrl("#mixer-window"));
        QCOMPARE(viewer.currentTopic(), QString("mixer-window"));
        emit viewer.page->anchorClicked(QUrl("#ducking-pulse"));
        // The history is now contents, mixer-window, ducking-pulse. Two steps back reach contents,
        // where Back goes grey; one step forward gives mixer-window, with ducking-pulse still
        // ahead for the next check to drop.
        viewer.cmdBack->click();
        viewer.cmdBack->click();
        QCOMPARE(viewer.currentTopic(), QString("contents"));
        QVERIFY(!viewer.cmdBack->isEnabled());
        viewer.cmdForward->click();
        QCOMPARE(viewer.currentTopic(), QString("mixer-window"));
        // A new topic drops the topics ahead.
        viewer.showContext(10);
        QVERIFY(!viewer.cmdForward->isEnabled());
        // A number the file has no topic for is said so; Back returns to the topic read before.
        viewer.showContext(9990);
        QVERIFY(viewer.currentTopic().isEmpty());
        QVERIFY(viewer.page->toPlainText().contains("9990"));
        // Back must land on the topic for 10, not on mixer-window before it, so the page with the
        // message may not take that topic's place in the history.
        viewer.cmdBack->click();
        QCOMPARE(viewer.currentTopic(), topicOf(10));
    }

    void theHelpFileAnswersEveryNumber()
    {
        const HelpFile &file = shippedHelp();
        QVERIFY2(file.isLoaded(), qPrintable(file.errorString()));
        QVERIFY(file.byId("contents"));
        QSet<int> numbers;
        // Program to file: each number the program can ask for needs a topic with a title and a
        // body. The text must exceed the title by more than 150 characters, so a 20-character
        // title needs at least 171 in all.
        for (const HelpContextId &id : helpContextIds()) {
            const HelpTopic *topic = file.byContext(id.number);
            QVERIFY2(topic, qPrintable(QString("no topic for %1").arg(id.number)));
            QVERIFY(!topic->title.isEmpty());
            // A real topic, not a heading alone.
            QVERIFY2(QTextDocumentFragment::fromHtml(topic->html).toPlainText().size() > topic->title.size() + 150,
                     qPrintable(topic->id));
            numbers << id.number;
        }
        QSet<QString> ids;
        for (const HelpTopic &topic : file.topics()) {
            // File to program: a topic has either context 0, reached without a number, or a number
            // that the program knows. Any other number would be a topic F1 cannot ask for.
            QVERIFY2(topic.context == 0 || numbers.contains(topic.context), qPrintable(topic.id));
            QVERIFY2(!ids.contains(topic.id), qPrintable(topic.id));
            ids << topic.id;
        }
        // Every link leads to a topic of the file.
        const QRegularExpression link("href=\"#([^\"]*)\"");
        // A second pass, because a link may lead to a topic further down and the set of ids must
        // be complete first. The pattern takes links that start with '#'; others are not looked
        // at.
        for (const HelpTopic &topic : file.topics()) {
            for (const QRegularExpressionMatch &m : link.globalMatch(topic.html))
                QVERIFY2(ids.contains(m.captured(1)), qPrintable(topic.id + " -> " + m.captured(1)));
        }
        QVERIFY(ids.size() > int(helpContextIds().size()));
    }

    void aHelpFileThatCannotBeOpenedIsReportedByTheHelpWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a help file") << "text";
        QTest::newRow("a folder") << "folder";
    }

    void aHelpFileThatCannotBeOpenedIsReportedByTheHelpWindow()
    {
        QFETCH(QString, kind);
        // Starts without the help file, so that each row can put its own obstacle, or nothing, at
        // the path.
        Program p(false);
        if (kind == "text")
            p.f.addFile("vantorix.HLP", "These are not the topics you are looking for.\n");
        else if (kind == "folder")
            QDir().mkpath(p.helpPath());
        const QString message = "The help file " + p.helpPath() + " could not be opened.";

        p.w->mnuHelpContents->trigger();
        // The help window opens even though the file does not, because it is the place where the
        // failure is told.
        QVERIFY(p.viewer());
        QVERIFY2(p.viewer()->page->toPlainText().contains(message), qPrintable(p.viewer()->page->toPlainText()));
        QVERIFY(p.viewer()->currentTopic().isEmpty());
        p.w->mnuHelpSearch->trigger();
        QCOMPARE(p.viewer()->lstIndex->count(), 0);
        QVERIFY(p.viewer()->page->toPlainText().contains(message));
        // Contents, index and a request by number must all give the same message.
        p.w->help().showContext(250);
        QVERIFY(p.viewer()->page->toPlainText().contains(message));
        // The fixture records message boxes; none may appear, since the page already tells of the
        // failure.
        QVERIFY(p.f.boxes.shown.isEmpty());

        // Once the file is in place, the next request finds it.
        if (kind == "folder")
            QDir(p.helpPath()).removeRecursively();
        // QFile::copy() does not overwrite, so the text file has to go first. The result is not
        // checked: for the other two kinds there is nothing left to remove.
        QFile::remove(p.helpPath());
        QVERIFY(QFile::copy(ShippedHelpFile, p.helpPath()));
        // The same main window is used again, so a failed load must not be remembered as final.
        p.w->mnuHelpContents->trigger();
        QCOMPARE(p.viewer()->currentTopic(), QString("contents"));
        QVERIFY(p.viewer()->lstIndex->count() > 0);
    }

    void aboutBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void aboutBox()
    {
        QFETCH(int, key);
        Program p;
        // Filled in while the box is open and checked later. A failed check inside the timer's
        // function would leave that function alone, not the test.
        struct Seen {
            // After the key this may point to a deleted box, so compare it with null and do not
            // follow it.
            frmAbout *box = nullptr;
            bool modal = false;
            QString title, name, version, description;
            bool okDefault = false;
            QPoint centre;
            QSize size;
            // Starts as true, so a timer that finds no box counts as a failure.
            bool stillOpenAfterKey = true;
        } seen;
        // Queued before the command is triggered, but it runs only when events are processed,
        // which is in the QTRY_VERIFY below.
        QTimer::singleShot(0, p.w, [&] {
            seen.box = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
            if (!seen.box)
                return;
            frmAbout &box = *seen.box;
            seen.modal = box.isModal() && box.parentWidget() == p.w;
            seen.title = box.windowTitle();
            seen.name = box.lblTitle->text();
            seen.version = box.lblVersion->text();
            seen.description = box.lblDescription->text();
            seen.okDefault = box.cmdOK->isDefault();
            seen.centre = box.geometry().center() - p.w->geometry().center();
            seen.size = box.frameGeometry().size(); // its outer size, title bar and borders included
            const QPointer<frmAbout> open = &box;   // closing it deletes it
            QTest::keyClick(box.windowHandle(), Qt::Key(key));
            // The pointer is tested first, since the key may already have deleted the box. A box
            // that is hidden and awaits deletion counts as closed.
            seen.stillOpenAfterKey = open && open->isVisible();
            if (seen.stillOpenAfterKey)
                open->reject(); // so a failure cannot hang the test
        });
        p.w->mnuHelpAbout->trigger();
        // Shown, not run in a loop of its own: the command returns while the box is open.
        QVERIFY(qobject_cast<frmAbout *>(QApplication::activeModalWidget()));
        // Processes events while it waits: first the timer that presses the key, then the deletion
        // of the closed box.
        QTRY_VERIFY(p.w->findChildren<frmAbout *>().isEmpty()); // closing unloads it

        QVERIFY(seen.box);
        QVERIFY(seen.modal);
        QCOMPARE(seen.title, QString("About Vantorix"));
        QCOMPARE(seen.name, QString("Vantorix"));
        QCOMPARE(seen.version, VersionText);
        QVERIFY(!seen.description.isEmpty());
        QVERIFY(seen.okDefault);
        // One pixel of play, because the centre of an odd size and that of an even one cannot meet
        // exactly.
        QVERIFY(qAbs(seen.centre.x()) <= 1 && qAbs(seen.centre.y()) <= 1);
        const double dpi = p.w->logicalDpiX();
        // A twip is 1/1440 inch, so at 96 dpi the box is 5655 / 15 = 377 by 3630 / 15 = 242
        // pixels.
        QCOMPARE(seen.size, QSize(twipsToPixels(5655, dpi), twipsToPixels(3630, dpi)));
        QVERIFY(!seen.stillOpenAfterKey);
    }

    void aboutBoxIsBuiltAfreshAtEveryOpening()
    {
        Program p;
        QStringList versions;
        auto look = [&](bool spoil) {
            // spoil is copied, as it belongs to look(), which could return before the timer runs
            // if the wait below fails.
            QTimer::singleShot(0, p.w, [&, spoil] {
                auto *box = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                versions << box->lblVersion->text();
                // A box kept and shown again would still read "spoilt" at the second opening and
                // fail the comparison.
                if (spoil)
                    box->lblVersion->setText("spoilt");
                box->cmdOK->click();
            });
            p.w->mnuHelpAbout->trigger();
            QTRY_VERIFY(p.w->findChildren<frmAbout *>().isEmpty());
        };
        look(true);
        look(false);
        // Also fails when a box did not open, because the list is then shorter than two.
        QCOMPARE(versions, (QStringList{VersionText, VersionText}));
    }

    // The About box waits for the operator, but F1 in it gives help that can be used meanwhile.
    void helpOnTheAboutBoxStaysUsable()
    {
        Program p;
        Program::HelpInBox seen;
        QTimer::singleShot(0, p.w, [&] {
            auto *box = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = p.pressF1In(box);
            // Closes the box after the help was used, so that the wait below can end.
            box->reject();
        });
        p.w->mnuHelpAbout->trigger();
        QTRY_VERIFY(p.w->findChildren<frmAbout *>().isEmpty());
        QCOMPARE(seen.topic, topicOf(350));
        QVERIFY(seen.typed);
    }

    // Likewise a message box: F1 gives the topic of the window it belongs to, usable while the box waits.
    void helpOnAMessageBoxStaysUsable_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("number");
        QTest::newRow("main window") << "frmMain" << 10;
        // 1020 is the number of the dialog as a whole; its Save button has 1110, which must not be
        // taken for a box over it.
        QTest::newRow("save dialog") << "frmSaveFiles" << 1020;
    }
    void helpOnAMessageBoxStaysUsable()
    {
        QFETCH(QString, owner);
        QFETCH(int, number);
        Program p;
        QWidget *boxOwner = p.w;
        if (owner == "frmSaveFiles") {
            p.w->playlist().append("A.wav");
            p.w->mnuSavePlaylist->trigger();
            boxOwner = p.w->findChild<QWidget *>(owner);
            QVERIFY(boxOwner);
        }
        Program::HelpInBox seen;
        // Must be queued before show(), which returns only when the box is answered. The timer
        // runs inside the box's own event loop, and the click on OK ends it.
        QTimer::singleShot(0, p.w, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = p.pressF1In(box);
            box->button(QMessageBox::Ok)->click();
        });
        // The real boxes, not those of the fixture, because a box on the screen is needed to
        // receive F1.
        QtMessageBoxes boxes;
        QCOMPARE(boxes.show(boxOwner, "File could not be saved!", BoxButtons::Ok, BoxIcon::Critical, "File Save Error"),
                 BoxAnswer::Ok);
        QCOMPARE(seen.topic, topicOf(number));
        QVERIFY(seen.typed);
    }
};

VX_TEST_MAIN(TestHelp)
#include "test_help.moc"
