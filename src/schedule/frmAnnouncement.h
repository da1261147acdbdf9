#pragma once

#include "schedule/ScheduleFile.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vx {

class MessageBoxes;

// One announcement of the schedule, added or changed: its name, its message (one of the program folder's),
// its times, days, dates and what happens when it comes late. OK takes it only when every field reads.
class frmAnnouncement : public QDialog {
    Q_OBJECT
public:
    frmAnnouncement(const QStringList &messages, MessageBoxes &boxes, QWidget *owner);

    void show(const Announcement &announcement);
    // What the fields say; valid once OK has taken them.
    const Announcement &announcement() const { return m_announcement; }

    // Why a name cannot be an announcement's; empty when it can.
    static QString nameProblem(const QString &name);

    void accept() override;

    QLineEdit *txtName;
    QComboBox *cboMessage;
    QLineEdit *txtTimes;
    std::array<QCheckBox *, 7> chkDays{};
    QLineEdit *txtFrom;
    QLineEdit *txtUntil;
    QComboBox *cboLate;
    QSpinBox *spnLateSeconds;

private:
    std::optional<QString> read(Announcement &announcement) const;

    MessageBoxes &m_boxes;
    Announcement m_announcement;
};

} // namespace vx
