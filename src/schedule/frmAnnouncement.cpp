/*
 * Lets the operator edit one announcement as text and ticks. The caller fills the fields with
 * show(), and OK runs accept(), which has read() turn them back into values. read() stops at the
 * first field it cannot take and returns the sentence to show; the dialog then stays open with
 * everything typed still in place. Only a complete reading replaces m_announcement, so after a
 * refusal or Cancel it still holds what show() was given.
 */
#include "schedule/frmAnnouncement.h"

#include "platform/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace vx {

namespace {

// In the order of cboLate's items and of the kinds in read(): the three share one index, so a kind
// added or moved must be added or moved in all of them.
const QStringList LateKinds = {"wait", "skip", "now"};

} // namespace

frmAnnouncement::frmAnnouncement(const QStringList &messages, MessageBoxes &boxes, QWidget *owner)
    : QDialog(owner)
    , m_boxes(boxes)
{
    setObjectName("frmAnnouncement");
    setWindowTitle("Announcement");
    auto *form = new QFormLayout(this);

    txtName = new QLineEdit(this);
    txtName->setObjectName("txtName");
    form->addRow("&Name:", txtName);

    cboMessage = new QComboBox(this);
    cboMessage->setObjectName("cboMessage");
    cboMessage->setEditable(false);
    cboMessage->addItems(messages);
    form->addRow("&Message:", cboMessage);

    txtTimes = new QLineEdit(this);
    txtTimes->setObjectName("txtTimes");
    txtTimes->setPlaceholderText("17:45, 21:45:30");
    form->addRow("&Times:", txtTimes);

    auto *days = new QHBoxLayout;
    for (int day = 1; day <= 7; ++day) {
        chkDays[day - 1] = new QCheckBox(dayName(day), this);
        chkDays[day - 1]->setObjectName("chk" + dayName(day));
        days->addWidget(chkDays[day - 1]);
    }
    form->addRow("Days:", days);

    txtFrom = new QLineEdit(this);
    txtFrom->setObjectName("txtFrom");
    txtFrom->setPlaceholderText("YYYY-MM-DD, empty: no first day");
    form->addRow("&From:", txtFrom);
    txtUntil = new QLineEdit(this);
    txtUntil->setObjectName("txtUntil");
    txtUntil->setPlaceholderText("YYYY-MM-DD, empty: no last day");
    form->addRow("&Until:", txtUntil);

    auto *late = new QHBoxLayout;
    cboLate = new QComboBox(this);
    cboLate->setObjectName("cboLate");
    cboLate->addItems({"wait for the item playing, cut it after", "after the item playing, skip when later than",
                       "now: cut the item playing"});
    spnLateSeconds = new QSpinBox(this);
    spnLateSeconds->setObjectName("spnLateSeconds");
    spnLateSeconds->setRange(0, 24 * 3600);
    spnLateSeconds->setSuffix(" s");
    late->addWidget(cboLate, 1);
    late->addWidget(spnLateSeconds);
    auto *lateLabel = new QLabel("&Late:", this);
    lateLabel->setBuddy(cboLate); // a row of two fields names its first
    form->addRow(lateLabel, late);
    // Index 2 is "now", which has no seconds to give.
    connect(cboLate, &QComboBox::currentIndexChanged, this,
            [this](int index) { spnLateSeconds->setEnabled(index != 2); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmAnnouncement::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmAnnouncement::reject);
    form->addRow(buttons);
}

void frmAnnouncement::show(const Announcement &announcement)
{
    m_announcement = announcement;
    txtName->setText(announcement.name);
    // A message that is not in the folder (any more) is still what the file names.
    if (!announcement.file.isEmpty() && cboMessage->findText(announcement.file) < 0)
        cboMessage->addItem(announcement.file);
    // With no file given the first message is chosen. In an empty list that chooses nothing, and
    // read() then asks for a message.
    cboMessage->setCurrentIndex(announcement.file.isEmpty() ? 0 : cboMessage->findText(announcement.file));
    txtTimes->setText(formatClockTimes(announcement.times));
    for (int day = 1; day <= 7; ++day)
        chkDays[day - 1]->setChecked(hasDay(announcement.days, day));
    txtFrom->setText(announcement.from.toString("yyyy-MM-dd"));
    txtUntil->setText(announcement.until.toString("yyyy-MM-dd"));
    // The rule's kind is taken from the first word of its written form, which must therefore be
    // one of LateKinds.
    cboLate->setCurrentIndex(int(LateKinds.indexOf(formatLateRule(announcement.late).section(' ', 0, 0))));
    spnLateSeconds->setValue(announcement.late.seconds);
    spnLateSeconds->setEnabled(announcement.late.kind != LateRule::Kind::Now);
}

QString frmAnnouncement::nameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return "An announcement needs a name.";
    // The name is written between brackets as a section header, where a bracket of its own would
    // blur the header's end.
    if (trimmed.contains('[') || trimmed.contains(']'))
        return "A name may not hold [ or ].";
    // A section of such a name, in whatever case, would be found by ScheduleText::sectionLine() as
    // that part of the schedule.
    for (const char *reserved : {"Hours", "Messages", "Sound"})
        if (trimmed.compare(reserved, Qt::CaseInsensitive) == 0)
            return QString("\"%1\" is the name of another part of the schedule.").arg(trimmed);
    return {};
}

// Fills `a` field by field, so after a problem it is half changed: hand it a copy. Members without
// a field here keep the values they came with.
std::optional<QString> frmAnnouncement::read(Announcement &a) const
{
    a.name = txtName->text().trimmed();
    if (const QString problem = nameProblem(a.name); !problem.isEmpty())
        return problem;
    a.file = cboMessage->currentText();
    if (a.file.isEmpty())
        return QString("Choose the message to play.");
    a.times.clear();
    for (const QString &part : txtTimes->text().split(',', Qt::SkipEmptyParts)) {
        const std::optional<QTime> time = parseClockTime(part.trimmed());
        if (!time)
            return QString("\"%1\" is not a time HH:MM or HH:MM:SS.").arg(part.trimmed());
        // A time given twice is kept once, in the place where it first stood.
        if (!a.times.contains(*time))
            a.times << *time;
    }
    if (a.times.isEmpty())
        return QString("Give at least one time, such as 17:45.");
    a.days = 0;
    // Monday is bit 0 and Sunday bit 6: Monday and Wednesday ticked give 1 | 4 = 5.
    for (int day = 1; day <= 7; ++day)
        if (chkDays[day - 1]->isChecked())
            a.days |= DaySet(1u << (day - 1));
    if (a.days == 0)
        return QString("Tick at least one day.");
    // Each date is cleared first, since the copy still carries the old one: an emptied field has
    // to end as no limit, not as the limit it had.
    for (auto [field, date] : {std::pair{txtFrom, &a.from}, std::pair{txtUntil, &a.until}}) {
        *date = {};
        const QString text = field->text().trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<QDate> read = parseDate(text);
        if (!read)
            return QString("\"%1\" is not a date YYYY-MM-DD.").arg(text);
        *date = *read;
    }
    // The same day in both fields passes and means that one day.
    if (a.from.isValid() && a.until.isValid() && a.from > a.until)
        return QString("The last day comes before the first.");
    const auto kind =
        std::array{LateRule::Kind::Wait, LateRule::Kind::Skip, LateRule::Kind::Now}[cboLate->currentIndex()];
    // The seconds left in the disabled box are dropped for "now", so that they do not make two
    // equal rules differ.
    a.late = {kind, kind == LateRule::Kind::Now ? 0 : spnLateSeconds->value()};
    return std::nullopt;
}

void frmAnnouncement::accept()
{
    // Starts from what show() was given rather than from an empty announcement, so that members
    // without a field are carried through to the caller.
    Announcement read = m_announcement;
    if (const std::optional<QString> problem = this->read(read)) {
        m_boxes.showWithoutWaiting(this, *problem, BoxIcon::Exclamation, "Announcement", {});
        return;
    }
    m_announcement = read;
    QDialog::accept();
}

} // namespace vx
