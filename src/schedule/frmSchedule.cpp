/*
 * Edits the schedule file in a window of four pages. load() reads the file into m_text, and
 * reparse() makes m_schedule from that text. Changes to announcements go into m_text at once, each
 * followed by a reparse() because lines may have moved; the other pages stay in their fields until
 * cmdSaveClick() has takeHours(), takeMessages() and takeLoudness() write what differs from the
 * text last shown. Nothing reaches the disk before that save. m_edited guards unsaved work against
 * a reload and a close, and m_filling keeps the window's own filling from counting as an edit.
 */
#include "schedule/frmSchedule.h"

#include "platform/Log.h"
#include "platform/MessageBoxes.h"
#include "schedule/ScheduleRules.h"
#include "schedule/frmAnnouncement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx {

namespace {

const QString Title = "Schedule";

// The values are column numbers, in the order of the header labels. ColNext must stay last:
// showAnnouncements() fits the columns before it to their content.
enum AnnouncementColumn { ColName, ColMessage, ColTimes, ColDays, ColDates, ColLate, ColNext };
enum MessageColumn { ColEntry, ColEntryDates, ColEntryDays, ColEntryTimes };

// Converted first, so that the weekday and the date are those of the zone: Friday 23:30 UTC reads
// as Saturday 00:30 in a zone one hour ahead.
QString whenText(const QDateTime &at, const QTimeZone &zone)
{
    const QDateTime local = at.toTimeZone(zone);
    return dayName(local.date().dayOfWeek()) + " " + local.toString("yyyy-MM-dd HH:mm:ss");
}

// A day has three states: not given (open all day) is an empty text, given without ranges is
// "closed", otherwise its ranges. takeHours() compares what it wrote against this same form, so a
// change here must be matched there.
QString hoursText(const std::optional<QList<MinuteRange>> &day)
{
    if (!day)
        return {};
    return day->isEmpty() ? QString("closed") : formatMinuteRanges(*day);
}

// Blank parts leave no gap: "2026-12-01..2026-12-24", "" and "10:00-12:00" give the two terms with
// one space between. Used both for what is shown and for what is taken back, so that an untouched
// row compares equal.
QString joinedTerms(const QStringList &parts)
{
    QStringList given;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            given << part.trimmed();
    return given.join(' ');
}

} // namespace

frmSchedule::frmSchedule(Sources sources, MessageBoxes &boxes, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , m_sources(std::move(sources))
    , m_boxes(boxes)
{
    setObjectName("frmSchedule");
    setWindowTitle(Title);
    // The window frees itself once closed, so a pointer kept to it does not outlive that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 440);

    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    tabs->addTab(createAnnouncementsPage(), "&Announcements");
    tabs->addTab(createHoursPage(), "&Opening Hours");
    tabs->addTab(createMessagesPage(), "&Playlist Messages");
    tabs->addTab(createLoudnessPage(), "&Loudness");
    layout->addWidget(tabs, 1);

    lblProblems = new QLabel(this);
    lblProblems->setObjectName("lblProblems");
    lblProblems->setWordWrap(true);
    layout->addWidget(lblProblems);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdSave = new QPushButton("&Save", this);
    cmdSave->setObjectName("cmdSave");
    cmdClose = new QPushButton("&Close", this);
    cmdClose->setObjectName("cmdClose");
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(cmdSave, &QPushButton::clicked, this, &frmSchedule::cmdSaveClick);
    // Asks here because a close() from code is not spontaneous, and closeEvent() would let it
    // through with the edits unsaved.
    connect(cmdClose, &QPushButton::clicked, this, [this] {
        if (m_edited)
            askAboutEdits();
        else
            close();
    });

    // The next times move on with the clock.
    m_nextTimes.setInterval(30'000);
    // showHours() is run too, since "Open now" goes out of date with the clock just as the next
    // times do.
    connect(&m_nextTimes, &QTimer::timeout, this, [this] {
        showNextTimes();
        showHours();
    });
    m_nextTimes.start();
    load();
}

QWidget *frmSchedule::createAnnouncementsPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    lstAnnouncements = new QTreeWidget(page);
    lstAnnouncements->setObjectName("lstAnnouncements");
    lstAnnouncements->setRootIsDecorated(false);
    lstAnnouncements->setHeaderLabels({"Name", "Message", "Times", "Days", "Dates", "Late", "Next"});
    layout->addWidget(lstAnnouncements, 1);
    auto *buttons = new QVBoxLayout;
    cmdAdd = new QPushButton("A&dd...", page);
    cmdAdd->setObjectName("cmdAdd");
    cmdChange = new QPushButton("C&hange...", page);
    cmdChange->setObjectName("cmdChange");
    cmdRemove = new QPushButton("&Remove", page);
    cmdRemove->setObjectName("cmdRemove");
    for (QPushButton *button : {cmdAdd, cmdChange, cmdRemove})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(cmdAdd, &QPushButton::clicked, this, &frmSchedule::cmdAddClick);
    connect(cmdChange, &QPushButton::clicked, this, &frmSchedule::cmdChangeClick);
    connect(cmdRemove, &QPushButton::clicked, this, &frmSchedule::cmdRemoveClick);
    connect(lstAnnouncements, &QTreeWidget::itemDoubleClicked, this, &frmSchedule::cmdChangeClick);
    return page;
}

QWidget *frmSchedule::createHoursPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    lblNow = new QLabel(page);
    lblNow->setObjectName("lblNow");
    form->addRow(lblNow);
    form->addRow(new QLabel("Ranges such as 09:00-13:00, 14:00-18:00; \"closed\"; empty: open all day.", page));
    for (int day = 1; day <= 7; ++day) {
        QLineEdit *&field = txtHours[day - 1];
        field = new QLineEdit(page);
        field->setObjectName("txtHours" + dayName(day));
        form->addRow(dayName(day) + ":", field);
        // textEdited comes from typing alone, not from setText(), so showHours() can fill these
        // fields without raising m_filling.
        connect(field, &QLineEdit::textEdited, this, [this] { setEdited(true); });
    }
    txtHolidays = new QLineEdit(page);
    txtHolidays->setObjectName("txtHolidays");
    txtHolidays->setPlaceholderText("2026-12-24, 2026-12-31");
    form->addRow("Holidays:", txtHolidays);
    connect(txtHolidays, &QLineEdit::textEdited, this, [this] { setEdited(true); });
    return page;
}

QWidget *frmSchedule::createMessagesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *hint = new QLabel("When each playlist entry may play; empty fields do not limit it. Dates such as "
                            "2026-12-01..2026-12-24, days such as Mon-Fri,Sun, times such as 10:00-12:00.",
                            page);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    tblMessages = new QTableWidget(0, 4, page);
    tblMessages->setObjectName("tblMessages");
    tblMessages->setHorizontalHeaderLabels({"Message", "Dates", "Days", "Times"});
    tblMessages->horizontalHeader()->setStretchLastSection(true);
    tblMessages->verticalHeader()->hide();
    const int dateRange = tblMessages->fontMetrics().horizontalAdvance("2026-12-01..2026-12-24");
    tblMessages->setColumnWidth(ColEntryDates, dateRange + 16);
    tblMessages->setColumnWidth(ColEntryDays, tblMessages->fontMetrics().horizontalAdvance("Mon-Fri,Sun") + 16);
    layout->addWidget(tblMessages, 1);
    // itemChanged comes for items set by code as well, hence the flag that showMessages() raises
    // while it fills the table.
    connect(tblMessages, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            setEdited(true);
    });
    return page;
}

QWidget *frmSchedule::createLoudnessPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    chkLoudness = new QCheckBox("&Even out the messages' loudness", page);
    chkLoudness->setObjectName("chkLoudness");
    layout->addWidget(chkLoudness);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel("&Target:", page);
    spnLoudness = new QDoubleSpinBox(page);
    spnLoudness->setObjectName("spnLoudness");
    spnLoudness->setRange(LoudnessTargetRange.first, LoudnessTargetRange.second);
    spnLoudness->setDecimals(1);
    spnLoudness->setSingleStep(1);
    spnLoudness->setSuffix(" LUFS");
    // A starting value for a schedule without a target. It is set before valueChanged is
    // connected: the handler would call setEdited(), which needs cmdSave, and the constructor
    // makes that button only after the pages.
    spnLoudness->setValue(-18);
    label->setBuddy(spnLoudness);
    row->addWidget(label);
    row->addWidget(spnLoudness);
    row->addStretch(1);
    layout->addLayout(row);
    auto *hint = new QLabel("Every message is measured once and played at this loudness, never louder than "
                            "-1 dBTP at its peak; -18 LUFS suits most shops. Off: every message plays as recorded.",
                            page);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
    connect(chkLoudness, &QCheckBox::toggled, spnLoudness, &QWidget::setEnabled);
    // clicked comes from the operator only, while toggled, used above for enabling the box, also
    // follows setChecked(). The spin box has no such pair, so its handler looks at m_filling.
    connect(chkLoudness, &QCheckBox::clicked, this, [this] { setEdited(true); });
    connect(spnLoudness, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            setEdited(true);
    });
    return page;
}

QString frmSchedule::path() const
{
    return QDir(m_sources.programFolder).filePath(ScheduleFileName);
}

// Read afresh for each dialog, so a message copied into the folder while this window is open can
// be chosen. The names come without their folder, which is how the schedule gives them.
QStringList frmSchedule::messageFiles() const
{
    QDir folder(m_sources.programFolder);
    folder.setNameFilters({"*.wav"});
    folder.setFilter(QDir::Files | QDir::Readable);
    return folder.entryList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
}

// An absent file and one that cannot be opened both give an empty text, and the window then starts
// from an empty schedule; only the second is logged.
void frmSchedule::load()
{
    QFile file(path());
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else if (file.exists())
        qCWarning(lcFiles).noquote()
            << QString("The schedule window cannot read %1: %2").arg(path(), file.errorString());
    m_text = ScheduleText(bytes);
    m_changedOnDisk = false;
    reparse();
    showHours();
    showMessages();
    showLoudness();
    setEdited(false);
}

// Without edits the window simply follows the disk. With edits, loading would throw them away, so
// the change is only noted for showProblems() and the operator decides.
void frmSchedule::fileChanged()
{
    if (!m_edited) {
        load();
        return;
    }
    m_changedOnDisk = true;
    showProblems();
}

// Needed after an edit of m_text that may add or remove lines: the line numbers in m_schedule, by
// which the next edit finds its section, hold only for the text they were parsed from.
void frmSchedule::reparse()
{
    m_schedule = parseSchedule(m_text.bytes());
    showAnnouncements();
    showProblems();
}

void frmSchedule::setEdited(bool edited)
{
    m_edited = edited;
    cmdSave->setEnabled(edited);
    setWindowTitle(edited ? Title + " *" : Title);
}

void frmSchedule::showAnnouncements()
{
    // clear() deletes the items, so the choice is kept as a row number. With the last of three
    // rows chosen and removed, 2 is bounded to 1 and the new last row is chosen; with no row
    // chosen, -1 becomes 0.
    const int current = lstAnnouncements->indexOfTopLevelItem(lstAnnouncements->currentItem());
    lstAnnouncements->clear();
    for (const Announcement &a : m_schedule.announcements) {
        auto *item = new QTreeWidgetItem(lstAnnouncements);
        item->setText(ColName, a.name);
        item->setText(ColMessage, a.file);
        item->setText(ColTimes, formatClockTimes(a.times));
        item->setText(ColDays, a.days == EveryDay ? QString("every day") : formatDays(a.days));
        item->setText(ColDates, formatDateRange(a.from, a.until));
        item->setText(ColLate, formatLateRule(a.late));
    }
    showNextTimes();
    if (lstAnnouncements->topLevelItemCount() > 0)
        lstAnnouncements->setCurrentItem(
            lstAnnouncements->topLevelItem(qBound(0, current, lstAnnouncements->topLevelItemCount() - 1)));
    for (int column = 0; column < ColNext; ++column)
        lstAnnouncements->resizeColumnToContents(column);
    cmdChange->setEnabled(!m_schedule.announcements.isEmpty());
    cmdRemove->setEnabled(!m_schedule.announcements.isEmpty());
}

void frmSchedule::showNextTimes()
{
    const QDateTime now = m_sources.now();
    // Row i shows announcement i, a pairing that cmdChangeClick() and cmdRemoveClick() rely on
    // too; sorting the list would break it.
    for (int i = 0; i < lstAnnouncements->topLevelItemCount() && i < m_schedule.announcements.size(); ++i) {
        const std::optional<Occurrence> next = nextPlayedOccurrence(m_schedule, i, now, m_sources.zone);
        lstAnnouncements->topLevelItem(i)->setText(ColNext, next ? whenText(next->at, m_sources.zone) : "never");
    }
}

void frmSchedule::showHours()
{
    const QDateTime now = m_sources.now();
    // These are the hours of m_text as last parsed, so the line at the top of the page does not
    // yet count what is typed in the fields below.
    const OpeningHours &hours = m_schedule.hours;
    if (isOpen(hours, now, m_sources.zone)) {
        lblNow->setText("Open now.");
    } else {
        const std::optional<QDateTime> opening = nextOpening(hours, now, m_sources.zone);
        lblNow->setText(opening ? "Closed now; opens " + whenText(*opening, m_sources.zone) + "."
                                : QString("Closed now; no opening within a year."));
    }
    if (m_edited)
        return; // the fields hold the operator's edits
    for (int day = 0; day < 7; ++day) {
        m_shownHours[day] = hoursText(hours.days[day]);
        txtHours[day]->setText(m_shownHours[day]);
    }
    QList<QDate> holidays(hours.closedDates.begin(), hours.closedDates.end());
    // Sorted so that the same dates give the same text, whatever order the set hands them out in.
    std::sort(holidays.begin(), holidays.end());
    QStringList dates;
    for (const QDate &date : holidays)
        dates << date.toString("yyyy-MM-dd");
    // Kept as the exact text put into the field: takeHours() compares with it to see whether the
    // holidays were changed.
    m_shownHolidays = dates.join(", ");
    txtHolidays->setText(m_shownHolidays);
}

void frmSchedule::showMessages()
{
    // Playlist entries come first, in playlist order, an entry played several times once. Names
    // that only the schedule holds follow, so that terms for a message no longer in the playlist
    // can still be seen and emptied.
    QStringList names;
    if (m_sources.playlistEntries)
        for (const QString &name : m_sources.playlistEntries())
            if (!names.contains(name))
                names << name;
    for (const QString &name : m_schedule.messages.keys())
        if (!names.contains(name))
            names << name;

    m_filling = true;
    tblMessages->setRowCount(int(names.size()));
    m_shownMessageTerms.clear();
    for (int row = 0; row < names.size(); ++row) {
        // A name the schedule does not hold gives default terms.
        const MessageTerms terms = m_schedule.messages.value(names[row]);
        const QStringList fields = {formatDateRange(terms.from, terms.until),
                                    terms.days == EveryDay ? QString() : formatDays(terms.days),
                                    formatMinuteRanges(terms.times)};
        auto *name = new QTableWidgetItem(names[row]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        tblMessages->setItem(row, ColEntry, name);
        for (int field = 0; field < fields.size(); ++field)
            tblMessages->setItem(row, ColEntryDates + field, new QTableWidgetItem(fields[field]));
        // One text for each row, in row order: takeMessages() pairs the two by index, so the rows
        // must not be sorted or moved on their own.
        m_shownMessageTerms << joinedTerms(fields);
    }
    tblMessages->resizeColumnToContents(ColEntry);
    m_filling = false;
}

void frmSchedule::complain(const QString &text)
{
    m_boxes.showWithoutWaiting(this, text, BoxIcon::Exclamation, Title, {});
}

// The value as it is written to the file, "off" when the box is not ticked: -18 gives "-18" and
// -17.5 gives "-17.5".
QString frmSchedule::loudnessText() const
{
    return chkLoudness->isChecked() ? QString::number(spnLoudness->value()) : QString("off");
}

void frmSchedule::showLoudness()
{
    m_filling = true;
    chkLoudness->setChecked(m_schedule.loudnessTarget.has_value());
    spnLoudness->setEnabled(m_schedule.loudnessTarget.has_value());
    if (m_schedule.loudnessTarget)
        spnLoudness->setValue(*m_schedule.loudnessTarget);
    // Taken from the fields rather than from the file. A target of -18.04 is rounded to one
    // decimal by the box and shows as -18; compared with the file's own value it would look
    // edited, and a save would rewrite the line untouched by the operator.
    m_shownLoudness = loudnessText();
    m_filling = false;
}

void frmSchedule::takeLoudness()
{
    if (loudnessText() != m_shownLoudness)
        m_text.setValue("Sound", "Loudness", loudnessText());
}

void frmSchedule::showProblems()
{
    QStringList lines;
    // Syncthing marks each folder it keeps with a folder of its own.
    if (QFileInfo(QDir(m_sources.programFolder).filePath(".stfolder")).exists())
        lines << "This folder is kept in step with head office by Syncthing: head office's next version of "
                 "Schedule.ini replaces edits saved here.";
    if (m_changedOnDisk)
        lines << "The file was changed on disk meanwhile; Save writes these edits over it.";
    if (!m_schedule.problems.isEmpty()) {
        lines << "Lines that cannot be read are left out:";
        for (const ScheduleProblem &problem : m_schedule.problems)
            lines << QString("Line %1: %2").arg(problem.line).arg(problem.text);
    }
    // Hidden when there is nothing to say, so that an empty label takes no room under the pages.
    lblProblems->setText(lines.join('\n'));
    lblProblems->setVisible(!lines.isEmpty());
}

// Writes only what differs between the two, so a changed time rewrites the Time line and leaves
// the others as the operator spelled them. `headerLine` holds for the whole run: the lines added
// or removed here all lie below the header.
void frmSchedule::writeAnnouncement(int headerLine, const Announcement &before, const Announcement &after)
{
    if (after.name != before.name)
        m_text.renameSection(headerLine, after.name);
    // Values are compared in their written form; an empty new one makes setValue() remove the
    // key's line.
    auto write = [&](const char *key, const QString &old, const QString &now) {
        if (now != old)
            m_text.setValue(headerLine, key, now);
    };
    write("File", before.file, after.file);
    write("Time", formatClockTimes(before.times), formatClockTimes(after.times));
    // Every day is what a missing key stands for, so it is written as no key at all. The same goes
    // for the default rule under Late below.
    const auto days = [](DaySet set) { return set == EveryDay ? QString() : formatDays(set); };
    write("Days", days(before.days), days(after.days));
    write("From", before.from.toString("yyyy-MM-dd"), after.from.toString("yyyy-MM-dd"));
    write("Until", before.until.toString("yyyy-MM-dd"), after.until.toString("yyyy-MM-dd"));
    const auto late = [](const LateRule &rule) { return rule == LateRule{} ? QString() : formatLateRule(rule); };
    write("Late", late(before.late), late(after.late));
}

// Returns while the dialog is still open: what follows an OK belongs in `taken`, not after the
// call. `taken` is copied into the connection, so whatever it captures by reference must outlive
// the dialog; Cancel does not call it.
frmAnnouncement *frmSchedule::openAnnouncement(const Announcement &shown,
                                               std::function<void(const Announcement &)> taken)
{
    auto *dialog = new frmAnnouncement(messageFiles(), m_boxes, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show(shown);
    connect(dialog, &QDialog::accepted, this, [dialog, taken] { taken(dialog->announcement()); });
    dialog->open();
    return dialog;
}

void frmSchedule::cmdAddClick()
{
    Announcement fresh;
    fresh.name = "Announcement";
    // With "Announcement" and "Announcement 2" in the schedule, the first round tries
    // "Announcement 2", the second "Announcement 3", and the loop ends there. The name is only a
    // proposal: the dialog does not refuse one that is already taken.
    for (int n = 2; std::any_of(m_schedule.announcements.begin(), m_schedule.announcements.end(),
                                [&](const Announcement &a) { return a.name == fresh.name; });
         ++n)
        fresh.name = QString("Announcement %1").arg(n);
    openAnnouncement(fresh, [this](const Announcement &added) {
        Announcement empty;
        // Given the same name, so that writeAnnouncement() has no header to rename and writes each
        // field that differs from an empty announcement.
        empty.name = added.name;
        writeAnnouncement(m_text.addSection(added.name), empty, added);
        reparse();
        // addSection() puts the new section at the end of the text, so its row is the last.
        lstAnnouncements->setCurrentItem(lstAnnouncements->topLevelItem(lstAnnouncements->topLevelItemCount() - 1));
        setEdited(true);
    });
}

void frmSchedule::cmdChangeClick()
{
    const int index = lstAnnouncements->indexOfTopLevelItem(lstAnnouncements->currentItem());
    // Also reached by a double click, which does not depend on the button being enabled.
    if (index < 0 || index >= m_schedule.announcements.size())
        return;
    const Announcement before = m_schedule.announcements[index];
    openAnnouncement(before, [this, before](const Announcement &after) {
        // OK without a change leaves the window unedited, so closing it asks nothing.
        if (after == before)
            return;
        writeAnnouncement(before.line, before, after);
        reparse();
        setEdited(true);
    });
}

void frmSchedule::cmdRemoveClick()
{
    // No question: nothing is written before Save, and Close offers to drop the edits.
    const int index = lstAnnouncements->indexOfTopLevelItem(lstAnnouncements->currentItem());
    if (index < 0 || index >= m_schedule.announcements.size())
        return;
    m_text.removeSection(m_schedule.announcements[index].line);
    reparse();
    setEdited(true);
}

// Writes one day (0 is Monday, while dayName() counts from 1) and leaves the other days as they
// are, even where they share its line. An empty text removes the day's key, or adds none when
// there was none, and so opens it all day.
void frmSchedule::writeDayHours(int day, const QString &text)
{
    // The lines as they stand after the days written before.
    const Schedule current = parseSchedule(m_text.bytes());
    const int line = current.hoursLines[day];
    // Collects the days read from the same line. For "Mon-Fri=09:00-18:00" that is 31; with
    // Wednesday (4) set to "closed", the line keeps its value under a key for the other four days,
    // 27, and "Wed=closed" follows it.
    DaySet keyDays = 0;
    for (int other = 0; other < 7; ++other)
        if (line != 0 && current.hoursLines[other] == line)
            keyDays |= DaySet(1u << other);
    const DaySet thisDay = DaySet(1u << day);
    if (line == 0) {
        m_text.setValue("Hours", dayName(day + 1), text);
    } else if (keyDays == thisDay) {
        m_text.setValueAt(line, text);
    } else {
        // A key of several days (Mon-Fri): the others keep its line, this day gets a key of its own right
        // after it, before any line left out for naming the day again.
        m_text.splitKeyAt(line, formatDays(keyDays & ~thisDay), dayName(day + 1), text);
    }
}

// Works in two passes: the first writes the fields that differ from what was shown, the second
// parses the result and checks all seven days against their fields. False means that the operator
// was told why and m_text may already hold some of the days; the caller has to put it back.
bool frmSchedule::takeHours()
{
    for (int day = 0; day < 7; ++day) {
        const QString text = txtHours[day]->text().trimmed();
        if (text == m_shownHours[day])
            continue;
        const bool readable =
            text.isEmpty() || text.compare("closed", Qt::CaseInsensitive) == 0 || parseRangeList(text).has_value();
        if (!readable) {
            tabs->setCurrentIndex(1);
            txtHours[day]->setFocus();
            complain(QString("%1: \"%2\" is neither \"closed\" nor ranges such as 09:00-18:00.")
                         .arg(dayName(day + 1), text));
            return false;
        }
        writeDayHours(day, text);
    }
    // A line left out for naming a day again is read once the line before it is gone: what is written must
    // read back as the fields say (each of which was found readable above, or shows what was read).
    const Schedule written = parseSchedule(m_text.bytes());
    for (int day = 0; day < 7; ++day) {
        const QString text = txtHours[day]->text().trimmed();
        const bool closed = text.compare("closed", Qt::CaseInsensitive) == 0;
        // Brought to the form of hoursText(), so that "CLOSED" or ranges spelled another way do
        // not count as a difference.
        const QString shown = text.isEmpty() || closed ? text.toLower() : formatMinuteRanges(*parseRangeList(text));
        // Say the file has "Mon=09:00-18:00" and further down "Mon=10:00-12:00", which was left
        // out. Emptying Monday removes the first line, the second is then read, and Monday comes
        // back as 10:00-12:00 instead of open all day.
        if (hoursText(written.hours.days[day]) == shown)
            continue;
        tabs->setCurrentIndex(1);
        txtHours[day]->setFocus();
        complain(QString("%1: a line of %2 that cannot be read names this day too, and would be read once this is "
                         "saved; mend or remove that line first.")
                     .arg(dayName(day + 1), ScheduleFileName));
        return false;
    }
    const QString holidays = txtHolidays->text().trimmed();
    if (holidays != m_shownHolidays) {
        QStringList dates;
        for (const QString &part : holidays.split(',', Qt::SkipEmptyParts)) {
            if (!parseDate(part.trimmed())) {
                tabs->setCurrentIndex(1);
                txtHolidays->setFocus();
                complain(QString("Holidays: \"%1\" is not a date YYYY-MM-DD.").arg(part.trimmed()));
                return false;
            }
            dates << part.trimmed();
        }
        // Empty parts were skipped, so a stray comma does no harm, and a field without dates gives
        // an empty value, which removes the line. The dates keep the order they were typed in.
        m_text.setValue("Hours", "Closed", dates.join(", "));
    }
    return true;
}

// Rows that still read as they were shown are passed over, so entries without terms get no line in
// the file. Like takeHours(), it may have written earlier rows when it returns false.
bool frmSchedule::takeMessages()
{
    for (int row = 0; row < tblMessages->rowCount() && row < m_shownMessageTerms.size(); ++row) {
        QStringList fields;
        for (int column = ColEntryDates; column <= ColEntryTimes; ++column)
            fields << (tblMessages->item(row, column) ? tblMessages->item(row, column)->text() : QString());
        const QString value = joinedTerms(fields);
        if (value == m_shownMessageTerms[row])
            continue;
        QString why;
        if (!parseMessageTerms(value, why)) {
            tabs->setCurrentIndex(2);
            // The terms were judged as one joined text, which does not tell the column at fault,
            // so the first field of the row is chosen.
            tblMessages->setCurrentCell(row, ColEntryDates);
            complain(QString("%1: %2.").arg(tblMessages->item(row, ColEntry)->text(), why));
            return false;
        }
        // With all three fields empty the value is empty, and the message's line goes.
        m_text.setValue("Messages", tblMessages->item(row, ColEntry)->text(), value);
    }
    return true;
}

bool frmSchedule::cmdSaveClick()
{
    // Put back on every failure, since the take functions write as they go. Otherwise a line
    // already added under [Hours] would shift the announcements below it, while m_schedule still
    // names them by their old lines, and the next Change or Remove would miss its section.
    const ScheduleText unsaved = m_text;
    // The messages are not tried once the hours have failed, so the operator gets one complaint at
    // a time.
    if (!takeHours() || !takeMessages()) {
        m_text = unsaved;
        return false;
    }
    takeLoudness();
    if (const std::optional<QString> failed = m_text.save(path())) {
        m_text = unsaved;
        qCWarning(lcFiles).noquote() << QString("The schedule could not be saved to %1: %2").arg(path(), *failed);
        m_boxes.showWithoutWaiting(this, "The schedule could not be saved:\n" + *failed, BoxIcon::Critical, Title, {});
        return false;
    }
    // Reads the file back, so that the window goes on from what is on the disk; saved() follows
    // only after the write has gone through.
    load();
    emit saved();
    return true;
}

void frmSchedule::askAboutEdits()
{
    // Asked without a loop of its own, like every box of this window: the message ticks and fades
    // that run meanwhile must not wait for the answer.
    if (m_question)
        return m_question->raise();
    m_question = new QMessageBox(QMessageBox::Question, Title, "Save the changes to the schedule?",
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    m_question->setObjectName("msgSaveChanges");
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QMessageBox::finished, this, [this](int answer) {
        // Cancel, or a Yes whose save failed, leaves the window open with its edits; the failed
        // save has already shown its own box.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !cmdSaveClick()))
            return;
        // Reached after No as well, where this drops the edits. The close() below is not
        // spontaneous, so closeEvent() does not ask a second time.
        setEdited(false);
        close();
    });
    m_question->open();
}

void frmSchedule::closeEvent(QCloseEvent *event)
{
    // Only the operator's own close asks; the program's end closes without a question.
    if (event->spontaneous() && m_edited) {
        // The answer comes later, through the box's finished signal, so this event has to be
        // refused now; the handler closes the window itself when the answer allows it.
        event->ignore();
        askAboutEdits();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace vx
