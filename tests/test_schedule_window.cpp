// The schedule window against a program folder of its own and a fixed clock: what it shows of the file,
// and that what it writes changes only the lines it must and reads back as the operator entered it.
#include "app/frmMain.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "schedule/ScheduleRules.h"
#include "schedule/frmAnnouncement.h"
#include "schedule/frmSchedule.h"
#include "support/FakeMessageBoxes.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace vx;
using namespace vx::test;

namespace {

// Times and weekdays are worked out in this fixed zone and not in the machine's own, so the
// expected texts hold wherever the tests run. With it 2026-12-14 is a Monday.
const QTimeZone Berlin("Europe/Berlin");

// A Monday morning, with CR LF line ends, a comment, a key spelled in its own way, two announcements of one
// name and a line the program cannot read.
const QByteArray Fixture = "; the shop's day\r\n"
                           "[Hours]\r\n"
                           "mon=9:00-18:00\r\n"
                           "Sat=closed\r\n"
                           "Closed=2026-12-31, 2026-12-24\r\n"
                           "\r\n"
                           "[Messages]\r\n"
                           "Xmas.wav=2026-12-01..2026-12-24\r\n"
                           "\r\n"
                           "[Closing]\r\n"
                           "File=Closing.wav\r\n"
                           "Time=17:45\r\n"
                           "Days=Mon-Fri\r\n"
                           "\r\n"
                           "[Closing]\r\n"
                           "File=Closing.wav\r\n"
                           "Time=12:00, 21:45:30\r\n"
                           "Late=now\r\n"
                           "Colour=blue\r\n";

// A program folder on disk, a clock and message boxes for one test. Declare it before the windows
// made from it: they use its boxes and its clock, so it has to outlive them. The clock is reached
// through a captured this, so a Folder must also stay where it was built.
struct Folder {
    QTemporaryDir root;
    QString path = root.path() + "/";
    FakeMessageBoxes boxes;
    // Read through Sources::now whenever the window asks, so a test moves time by assigning here
    // and calling load() on the window.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Berlin);

    // The schedule has to be on disk before window() is called, because a window reads it while it
    // is built. The sound files are empty: they are there to be found by name and not to be
    // played.
    Folder(const QByteArray &schedule = Fixture)
    {
        write(schedule);
        for (const char *name : {"Closing.wav", "Lunch.wav", "Xmas.wav"})
            QFile(path + name).open(QIODevice::WriteOnly);
    }
    // Replaces the whole file, so a test can also call it later to play the part of another
    // program that edits the schedule behind the window's back.
    void write(const QByteArray &bytes)
    {
        QFile file(path + "Schedule.ini");
        // In a helper a failed QVERIFY records the failure and leaves just the helper; the calling
        // test runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() const
    {
        QFile file(path + "Schedule.ini");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Builds a new window on the same folder with each call, so a second call shows what an
    // earlier window has saved.
    std::unique_ptr<frmSchedule> window()
    {
        frmSchedule::Sources sources;
        sources.programFolder = path;
        // Lunch.wav comes twice on purpose: the message table must give it one row.
        sources.playlistEntries = [] { return QStringList{"Lunch.wav", "Xmas.wav", "Lunch.wav"}; };
        sources.now = [this] { return now; };
        sources.zone = Berlin;
        auto w = std::make_unique<frmSchedule>(sources, boxes, nullptr);
        // The unique_ptr owns the window. If closing deleted it as well, it would be freed twice,
        // and a test could no longer ask a closed window whether it is visible.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
};

// The texts of one announcement, column by column: name, file, times, days, dates, late rule and
// next time. The row must exist, since topLevelItem() gives null beyond the end; the tests compare
// the count first.
QStringList row(QTreeWidget *list, int index)
{
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column)
        texts << list->topLevelItem(index)->text(column);
    return texts;
}

// A cell without an item reads as an empty text, so a table with no item there compares equal to
// one with a blank item.
QStringList tableRow(QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Relies on the button's handler returning while its dialog is still open; a dialog that ran its
// own event loop would hold the test inside click(). Dialogs accepted earlier may still be
// children of the window, so the visible one is taken. Null means that none opened, which the
// callers check.
frmAnnouncement *openDialog(frmSchedule &w, QPushButton *button)
{
    button->click();
    for (frmAnnouncement *dialog : w.findChildren<frmAnnouncement *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Sets each of the seven boxes, so ticks that the dialog starts with don't leak into the test. The
// boxes count from 0 and the days from 1. A text that gives no days, such as an empty one, clears
// them all, which the "no day" row needs.
void setDays(frmAnnouncement &dialog, const QString &days)
{
    const DaySet set = parseDays(days).value_or(0);
    for (int day = 1; day <= 7; ++day)
        dialog.chkDays[day - 1]->setChecked(hasDay(set, day));
}

} // namespace

// The tests work the window's own fields and buttons, then judge the result twice: by the bytes of
// Schedule.ini, which show what was left alone, and by parseSchedule(), which shows what playback
// would make of it. Each test starts from a folder of its own, so their order doesn't matter.
class TestScheduleWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateEnvironment(); }

    void showsWhatTheFileSays()
    {
        Folder f;
        auto w = f.window();
        QCOMPARE(w->lstAnnouncements->topLevelItemCount(), 2);
        // The first section has no Late key, so the default "wait 60" is shown. At 10:00 on Monday
        // its 17:45 is still to come the same day.
        QCOMPARE(row(w->lstAnnouncements, 0),
                 (QStringList{"Closing", "Closing.wav", "17:45", "Mon-Fri", "", "wait 60", "Mon 2026-12-14 17:45:00"}));
        // Without a Days key the announcement is for every day. Of 12:00 and 21:45:30, the next
        // after 10:00 is 12:00.
        QCOMPARE(row(w->lstAnnouncements, 1), (QStringList{"Closing", "Closing.wav", "12:00, 21:45:30", "every day", "",
                                                           "now", "Mon 2026-12-14 12:00:00"}));
        f.now = QDateTime(QDate(2026, 12, 14), QTime(22, 0), Berlin); // the next ones move on with the clock
        w->load();
        QCOMPARE(w->lstAnnouncements->topLevelItem(0)->text(6), QString("Tue 2026-12-15 17:45:00"));
        // This is a Friday, after 21:45:30. Were Saturday open, the next time would be 12:00 on
        // the 19th; as it is closed, Sunday the 20th comes up.
        f.now = QDateTime(QDate(2026, 12, 18), QTime(22, 0), Berlin); // Saturday is closed: its times are given up
        w->load();
        QCOMPARE(w->lstAnnouncements->topLevelItem(1)->text(6), QString("Sun 2026-12-20 12:00:00"));
        // Back to Monday at 22:00, which the text of lblNow below depends on: Monday closed at
        // 18:00, and Tuesday has no key and so opens at midnight.
        f.now = QDateTime(QDate(2026, 12, 14), QTime(22, 0), Berlin);
        w->load();

        // The file says 9:00. The window shows one common form, and a save must not take that
        // difference for an edit.
        QCOMPARE(w->txtHours[0]->text(), QString("09:00-18:00"));
        QCOMPARE(w->txtHours[1]->text(), QString()); // no key: open all day
        QCOMPARE(w->txtHours[5]->text(), QString("closed"));
        // Shown in date order, though the file has the later date first.
        QCOMPARE(w->txtHolidays->text(), QString("2026-12-24, 2026-12-31"));
        QCOMPARE(w->lblNow->text(), QString("Closed now; opens Tue 2026-12-15 00:00:00."));

        // The playlist's entries once each, then names that only the file has.
        QCOMPARE(w->tblMessages->rowCount(), 2);
        // Three playlist entries with one repeated, and a file entry that the playlist has too,
        // make two rows. The columns after the name are dates, days and times.
        QCOMPARE(tableRow(w->tblMessages, 0), (QStringList{"Lunch.wav", "", "", ""}));
        QCOMPARE(tableRow(w->tblMessages, 1), (QStringList{"Xmas.wav", "2026-12-01..2026-12-24", "", ""}));

        // Lines count from 1, with blank lines and comments included, so that the operator can
        // find the place in an editor.
        QVERIFY(w->lblProblems->text().contains("Line 19: an announcement has no key \"Colour\""));
        // Loading three times, with hours and dates shown in another form than the file's, must
        // not count as editing.
        QVERIFY(!w->hasEdits());
    }

    // Added, changed and removed through the dialog: the lines of those values change and no other, the
    // second of two sections of one name is the one changed, and what is saved reads back as entered.
    void announcementsAreWrittenLineByLine()
    {
        Folder f;
        auto w = f.window();

        frmAnnouncement *dialog = openDialog(*w, w->cmdAdd);
        QVERIFY(dialog);
        // The name the dialog offers for a new announcement.
        QCOMPARE(dialog->txtName->text(), QString("Announcement"));
        dialog->txtName->setText("Lunch");
        dialog->cboMessage->setCurrentText("Lunch.wav");
        // 11:30 and 11:30:00 are one time, so the file gets it once, without its zero seconds:
        // "11:30, 13:00:15".
        dialog->txtTimes->setText("11:30, 11:30:00, 13:00:15");
        setDays(*dialog, "Mon-Fri,Sun");
        dialog->txtFrom->setText("2026-12-01");
        // Index 1 with 30 seconds is written as "Late=skip 30".
        dialog->cboLate->setCurrentIndex(1);
        dialog->spnLateSeconds->setValue(30);
        dialog->accept();
        QVERIFY(w->hasEdits());
        QCOMPARE(f.read(), Fixture); // nothing written before Save

        // The new announcement went to the end, so index 1 is still the second [Closing]. The two
        // share a name and a file, and the change has to find its section by position.
        w->lstAnnouncements->setCurrentItem(w->lstAnnouncements->topLevelItem(1));
        dialog = openDialog(*w, w->cmdChange);
        QVERIFY(dialog);
        QCOMPARE(dialog->txtTimes->text(), QString("12:00, 21:45:30"));
        dialog->txtTimes->setText("12:00");
        // A default is not spelled out: the "Late=now" line goes away, and no "Late=wait 60" takes
        // its place.
        dialog->cboLate->setCurrentIndex(0); // back to the default, wait 60
        dialog->spnLateSeconds->setValue(60);
        dialog->accept();

        // Index 0 is the first [Closing]. Its removal comes while the changed one of the same name
        // is still unsaved, so one save has to tell the two apart.
        w->lstAnnouncements->setCurrentItem(w->lstAnnouncements->topLevelItem(0));
        w->cmdRemoveClick();
        QCOMPARE(w->lstAnnouncements->topLevelItemCount(), 2);
        QVERIFY(w->cmdSaveClick());

        // The first [Closing] is gone with its blank line, the second has a shorter Time and no
        // Late but keeps the unreadable Colour line, and [Lunch] follows after a blank line. The
        // lines above keep their spelling and order, and the new ones end in CR LF like the rest.
        QCOMPARE(f.read(), QByteArray("; the shop's day\r\n"
                                      "[Hours]\r\n"
                                      "mon=9:00-18:00\r\n"
                                      "Sat=closed\r\n"
                                      "Closed=2026-12-31, 2026-12-24\r\n"
                                      "\r\n"
                                      "[Messages]\r\n"
                                      "Xmas.wav=2026-12-01..2026-12-24\r\n"
                                      "\r\n"
                                      "[Closing]\r\n"
                                      "File=Closing.wav\r\n"
                                      "Time=12:00\r\n"
                                      "Colour=blue\r\n"
                                      "\r\n"
                                      "[Lunch]\r\n"
                                      "File=Lunch.wav\r\n"
                                      "Time=11:30, 13:00:15\r\n"
                                      "Days=Mon-Fri,Sun\r\n"
                                      "From=2026-12-01\r\n"
                                      "Late=skip 30\r\n"));
        const Schedule saved = parseSchedule(f.read());
        QCOMPARE(saved.announcements.size(), 2);
        const Announcement &lunch = saved.announcements[1];
        QCOMPARE(lunch.times, (QList<QTime>{QTime(11, 30), QTime(13, 0, 15)}));
        QCOMPARE(lunch.days, *parseDays("Mon-Fri,Sun"));
        QCOMPARE(lunch.from, QDate(2026, 12, 1));
        // An empty last day writes no line and reads back as an invalid date, which stands for no
        // end.
        QVERIFY(!lunch.until.isValid());
        QCOMPARE(lunch.late, (LateRule{LateRule::Kind::Skip, 30}));
        QVERIFY(!w->hasEdits());
    }

    void hoursHolidaysAndMessageTermsReadBackTheSame()
    {
        Folder f;
        auto w = f.window();
        // The second range runs past midnight, to 02:00 on the next day.
        w->txtHours[1]->setText("08:00-12:00, 20:00-02:00");
        w->txtHours[5]->setText(""); // Saturday open all day again
        w->txtHours[6]->setText("Closed");
        w->txtHolidays->setText("2026-12-24, 2026-12-26");
        w->tblMessages->item(0, 2)->setText("Mon-Fri");
        w->tblMessages->item(0, 3)->setText("11:00-14:00");
        // The dates were the one term this message had, so emptying them leaves nothing to write
        // for it.
        w->tblMessages->item(1, 1)->setText("");
        QVERIFY(w->hasEdits());
        QVERIFY(w->cmdSaveClick());

        const Schedule saved = parseSchedule(f.read());
        QVERIFY(saved.problems.size() == 1); // only the line that was there
        OpeningHours hours;
        // Ranges are in minutes from midnight: 540 is 09:00 and 1080 is 18:00. Tuesday's 1200 to
        // 120 is 20:00 to 02:00, kept as one range whose end is below its start.
        hours.days[0] = QList<MinuteRange>{{540, 1080}};
        hours.days[1] = QList<MinuteRange>{{480, 720}, {1200, 120}};
        // An empty list is a closed day. The days not set here keep the default, which is that of
        // a day without a key; Saturday is now one of them.
        hours.days[6] = QList<MinuteRange>{};
        hours.closedDates = {QDate(2026, 12, 24), QDate(2026, 12, 26)};
        QCOMPARE(saved.hours, hours);
        QCOMPARE(saved.messages.keys(), QStringList{"Lunch.wav"}); // Xmas.wav's terms all emptied: no line
        const MessageTerms lunch = saved.messages.value("Lunch.wav");
        QCOMPARE(lunch.days, *parseDays("Mon-Fri"));
        // 11:00 is 660 minutes and 14:00 is 840.
        QCOMPARE(lunch.times, (QList<MinuteRange>{{660, 840}}));
        // The unchanged Monday keeps its own spelling.
        QVERIFY(f.read().contains("mon=9:00-18:00\r\n"));
    }

    // A day whose hours a key of several days gives is shown with them; changed on its own, it is written
    // so that the file reads back as the window shows it, or, where a line left out would then be read in
    // its place, not at all.
    void aDayOfSeveralIsWrittenOnItsOwn_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("edits"); // "day index=hours"
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("notice"); // empty: saved
        // Wednesday leaves Mon-Fri, so the range becomes a list of the other four and Wed gets its
        // own line right after it. Sunday is emptied, so it just drops out of "Sat,Sun", with no
        // line of its own.
        QTest::newRow("a day out of a range, another out of a list")
            << QByteArray("[Hours]\r\nMon-Fri=08:00-20:00\r\nSat,Sun=closed\r\n\r\n[Messages]\r\n")
            << QStringList{"2=10:00-12:00", "6="}
            << QByteArray("[Hours]\r\nMon,Tue,Thu,Fri=08:00-20:00\r\nWed=10:00-12:00\r\nSat=closed\r\n\r\n"
                          "[Messages]\r\n")
            << "";
        // Monday is taken out first, which leaves Tuesday alone on the old line; Tuesday's new
        // hours then go there. That is why Tue comes before Mon. The lower-case section name and
        // the LF line ends stay.
        QTest::newRow("each day of a key: the last keeps its line")
            << QByteArray("[hours]\nmon-tue=08:00-20:00\n") << QStringList{"0=closed", "1=09:00-12:00"}
            << QByteArray("[hours]\nTue=09:00-12:00\nMon=closed\n") << "";
        // The first line that names a day is the one read. Wed's new line therefore has to stand
        // before the old "Wed=closed", or that one would take over.
        QTest::newRow("a day of a range before a line left out that names it")
            << QByteArray("[Hours]\nMon-Fri=08:00-20:00\nWed=closed\n") << QStringList{"2=10:00-12:00"}
            << QByteArray("[Hours]\nMon,Tue,Thu,Fri=08:00-20:00\nWed=10:00-12:00\nWed=closed\n") << "";
        // An emptied Monday means open all day, but with its line gone "mon=closed" would be read
        // and close the shop. The save is refused and the file stays as it was.
        QTest::newRow("a day emptied that a line left out names: refused")
            << QByteArray("[Hours]\nMon=08:00-20:00\nmon=closed\n") << QStringList{"0="}
            << QByteArray("[Hours]\nMon=08:00-20:00\nmon=closed\n")
            << "Mon: a line of Schedule.ini that cannot be read names this day too, and would be read once this is "
               "saved; mend or remove that line first.";
    }
    void aDayOfSeveralIsWrittenOnItsOwn()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, edits);
        QFETCH(QString, notice);
        Folder f(file);
        auto w = f.window();
        const Schedule before = parseSchedule(file);
        QStringList shown;
        for (int day = 0; day < 7; ++day) {
            shown << w->txtHours[day]->text();
            // The text of each field, parsed as the hours of a single day, must give what the file
            // gives that day, even where its key names several days.
            QCOMPARE(parseSchedule("[Hours]\nMon=" + shown[day].toUtf8()).hours.days[0], before.hours.days[day]);
        }
        // Had the parser found no hours, blank fields would have passed the comparison above; at
        // least one field must show something.
        QVERIFY(!shown.join("").isEmpty());
        for (const QString &edit : edits) {
            // "2=10:00-12:00" is day 2, Wednesday, and the text after the equals sign. "6=" gives
            // an empty text, which clears the field.
            const int day = edit.section('=', 0, 0).toInt();
            shown[day] = edit.section('=', 1);
            w->txtHours[day]->setText(shown[day]);
        }
        // The save has to succeed exactly when the row expects no notice.
        QCOMPARE(w->cmdSaveClick(), notice.isEmpty());
        QTEST(f.read(), "saved");
        QCOMPARE(f.boxes.notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty()) {
            QCOMPARE(f.boxes.notices[0].box.text, notice);
            // After a refusal the file still has the old hours, so the comparisons below don't
            // apply.
            return;
        }
        QCOMPARE(parseSchedule(f.read()).problems.size(), before.problems.size()); // only the lines that were there
        for (int day = 0; day < 7; ++day)
            QCOMPARE(w->txtHours[day]->text(), shown[day]);
    }

    // Off unless the file sets a target; turned on and off, [Sound] says so and reads back the same.
    void loudnessIsOfferedAndWritten()
    {
        Folder f;
        auto w = f.window();
        QVERIFY(!w->chkLoudness->isChecked());
        QVERIFY(!w->spnLoudness->isEnabled());
        QCOMPARE(w->spnLoudness->minimum(), -30.0);
        QCOMPARE(w->spnLoudness->maximum(), -10.0);
        // click() acts as the operator's press does, with the signals that also enable the field
        // beside it.
        w->chkLoudness->click();
        w->spnLoudness->setValue(-20);
        QVERIFY(w->hasEdits());
        QVERIFY(w->cmdSaveClick());
        // The file had no [Sound], so the section goes to the end after a blank line, with the
        // file's CR LF. A whole number is written without decimals.
        QVERIFY(f.read().endsWith("Colour=blue\r\n\r\n[Sound]\r\nLoudness=-20\r\n"));
        QCOMPARE(parseSchedule(f.read()).loudnessTarget, std::optional<double>(-20));

        auto again = f.window();
        QVERIFY(again->chkLoudness->isChecked() && again->spnLoudness->isEnabled());
        QCOMPARE(again->spnLoudness->value(), -20.0);
        again->chkLoudness->click();
        QVERIFY(again->cmdSaveClick());
        // Turning it off keeps the key and says "off"; this reads back like a file without the
        // key, as no target.
        QVERIFY(f.read().endsWith("[Sound]\r\nLoudness=off\r\n"));
        QCOMPARE(parseSchedule(f.read()).loudnessTarget, std::optional<double>());
    }

    // A field the program could not read is named in a box that nothing waits for, and nothing is written.
    void unreadableFieldsAreRefused_data()
    {
        // The field says where the text is entered, and the notice is the whole text of the box
        // expected for it.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::newRow("hours") << "hours"
                               << "9-18"
                               << "Tue: \"9-18\" is neither \"closed\" nor ranges such as 09:00-18:00.";
        // The first date is good, so the notice must pick out the second, with its month 13, and
        // not quote the whole list.
        QTest::newRow("holiday") << "holidays"
                                 << "2026-12-24, 2026-13-01"
                                 << "Holidays: \"2026-13-01\" is not a date YYYY-MM-DD.";
        QTest::newRow("message days") << "terms"
                                      << "Mon-Fry"
                                      << "Lunch.wav: \"Mon-Fry\" is not a date range, a list of days or a list of "
                                         "times.";
        QTest::newRow("time") << "time"
                              << "25:00"
                              << "\"25:00\" is not a time HH:MM or HH:MM:SS.";
        QTest::newRow("no time") << "time"
                                 << ""
                                 << "Give at least one time, such as 17:45.";
        QTest::newRow("no day") << "days"
                                << ""
                                << "Tick at least one day.";
        // The last day is set against the first day that the test enters, 2026-12-01.
        QTest::newRow("dates") << "until"
                               << "2026-11-30"
                               << "The last day comes before the first.";
        // Lower case is refused too, since section names match without regard to case and this one
        // would be read as [Hours].
        QTest::newRow("name") << "name"
                              << "hours"
                              << "\"hours\" is the name of another part of the schedule.";
    }
    void unreadableFieldsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, notice);
        Folder f;
        auto w = f.window();
        // The window checks its own fields on Save, while the dialog checks its fields on
        // accept(), so the two kinds are tried in different ways.
        if (field == "hours" || field == "holidays" || field == "terms") {
            if (field == "hours")
                w->txtHours[1]->setText(text);
            else if (field == "holidays")
                w->txtHolidays->setText(text);
            else
                w->tblMessages->item(0, 2)->setText(text);
            QVERIFY(!w->cmdSaveClick());
            QCOMPARE(f.read(), Fixture);
        } else {
            frmAnnouncement *dialog = openDialog(*w, w->cmdAdd);
            QVERIFY(dialog);
            // The other fields get readable values, so that the notice can come from just the
            // field under test.
            dialog->txtTimes->setText(field == "time" ? text : "10:00");
            dialog->txtFrom->setText("2026-12-01");
            setDays(*dialog, field == "days" ? text : "Mon");
            if (field == "until")
                dialog->txtUntil->setText(text);
            if (field == "name")
                dialog->txtName->setText(text);
            dialog->accept();
            QVERIFY(dialog->isVisible()); // stays open to be mended
            QCOMPARE(w->lstAnnouncements->topLevelItemCount(), 2);
        }
        QCOMPARE(f.boxes.notices.size(), 1);
        QCOMPARE(f.boxes.notices[0].box.text, notice);
        QVERIFY(f.boxes.shown.isEmpty()); // nothing waited for an answer
    }

    // In a folder that Syncthing keeps, the window says whose version wins.
    void aSyncedFolderIsNamed()
    {
        Folder f;
        const QString says = "head office's next version of Schedule.ini replaces edits";
        // This window is gone by the end of the line. The folder has no marker yet, so the note
        // must not show.
        QVERIFY(!f.window()->lblProblems->text().contains(says));
        // Syncthing marks a folder it keeps with .stfolder. The window made next has to find it.
        QVERIFY(QDir(f.path).mkdir(".stfolder"));
        auto w = f.window();
        QVERIFY(!w->lblProblems->isHidden());
        QVERIFY(w->lblProblems->text().contains(says));
    }

    // A change on disk is shown at once, unless the window holds edits: then it says so and keeps them.
    void aChangeOnDiskIsTaken()
    {
        Folder f;
        auto w = f.window();
        f.write("[Hours]\nMon=closed\n");
        // Called directly, so the test doesn't wait for a file watcher to notice the write.
        w->fileChanged();
        QCOMPARE(w->lstAnnouncements->topLevelItemCount(), 0);
        QCOMPARE(w->txtHours[0]->text(), QString("closed"));
        QVERIFY(w->lblProblems->isHidden());

        w->txtHours[0]->setText("10:00-12:00");
        // setText() doesn't emit textEdited as typing does, so the test emits it to make this an
        // operator's edit.
        w->txtHours[0]->textEdited("10:00-12:00");
        f.write("[Hours]\nMon=11:00-12:00\n");
        w->fileChanged();
        QCOMPARE(w->txtHours[0]->text(), QString("10:00-12:00"));
        QVERIFY(w->lblProblems->text().contains("changed on disk"));
        // Saving still works after the notice: the 10:00 held in the window replaces the 11:00
        // that came in on disk.
        QVERIFY(w->cmdSaveClick());
        QCOMPARE(f.read(), QByteArray("[Hours]\nMon=10:00-12:00\n"));
    }

    // Closing with edits asks, without holding the program meanwhile: No drops them, Yes writes them.
    void closingAsksAboutEdits()
    {
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            Folder f;
            auto w = f.window();
            w->show();
            w->txtHolidays->setText("2026-12-25");
            w->txtHolidays->textEdited("2026-12-25");
            w->cmdClose->click();
            // The click has already returned with the question still open, so the box is looked up
            // by its object name and answered here.
            auto *question = w->findChild<QMessageBox *>("msgSaveChanges");
            QVERIFY(question && question->isVisible());
            QCOMPARE(question->text(), QString("Save the changes to the schedule?"));
            QVERIFY(w->isVisible());
            question->button(answer)->click();
            // The close follows from the answer and may come a little later, so this waits for it.
            QTRY_VERIFY(!w->isVisible());
            // After No the file still has its old Closed line with two dates, so the new line is
            // missing.
            QCOMPARE(f.read().contains("Closed=2026-12-25\r\n"), answer == QMessageBox::Yes);
        }
    }

    // The main window's command: always there, also while playback runs, and the window it opens
    // writes the file that playback follows.
    void theMainWindowOpensIt()
    {
        MainWindowFixture m;
        m.addFile("Closing.wav");
        frmMain &main = m.load();
        main.playlist().append("Closing.wav");
        main.playback().cmdStartClick();
        QVERIFY(main.playback().state().StartFlag);
        QVERIFY(main.mnuSchedule->isEnabled());
        main.mnuSchedule->trigger();
        frmSchedule *w = main.scheduleWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->tblMessages->rowCount(), 1);
        // A second trigger has to bring back the window that is there; two could hold different
        // edits of one file.
        main.mnuSchedule->trigger(); // shown again, not a second one
        QCOMPARE(main.findChildren<frmSchedule *>().size(), 1);
        w->txtHours[0]->setText("closed");
        QVERIFY(w->cmdSaveClick());
        QFile file(m.folder + "Schedule.ini");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The test adds no Schedule.ini, so the save creates it, with LF line ends and just the
        // section that has something in it.
        QCOMPARE(file.readAll(), QByteArray("[Hours]\nMon=closed\n"));
        main.playback().cmdStopClick();
    }
};

// The include below brings in the code that moc generates for the Q_OBJECT class in this file;
// without it the test doesn't link.
VX_TEST_MAIN(TestScheduleWindow)
#include "test_schedule_window.moc"
