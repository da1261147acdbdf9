#pragma once

#include "schedule/ScheduleFile.h"
#include "schedule/ScheduleText.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QMessageBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTreeWidget;

namespace vx {

class MessageBoxes;
class frmAnnouncement;

// The schedule window: the announcements with their next times, the opening hours and holidays, and when
// each playlist entry may play, all read from the program folder's schedule file and written back to it,
// changing only the lines whose values changed.
class frmSchedule : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        QString programFolder;
        // The names of the current playlist's entries, for their dates and times.
        std::function<QStringList()> playlistEntries;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        QTimeZone zone = QTimeZone::systemTimeZone();
    };
    frmSchedule(Sources sources, MessageBoxes &boxes, QWidget *owner);

    // Reads the file again; edits not saved are lost.
    void load();
    // Takes a change of the file on disk, unless the window holds edits not saved.
    void fileChanged();
    bool hasEdits() const { return m_edited; }

    // The announcement dialog opens over the window; its OK takes what it holds.
    void cmdAddClick();
    void cmdChangeClick();
    void cmdRemoveClick();
    // Writes every edit; false when a field cannot be read or the file cannot be written (a box says which).
    bool cmdSaveClick();

    QTabWidget *tabs;
    QTreeWidget *lstAnnouncements;
    QPushButton *cmdAdd;
    QPushButton *cmdChange;
    QPushButton *cmdRemove;
    QLabel *lblNow;
    std::array<QLineEdit *, 7> txtHours{};
    QLineEdit *txtHolidays;
    QTableWidget *tblMessages;
    QCheckBox *chkLoudness;
    QDoubleSpinBox *spnLoudness;
    QLabel *lblProblems;
    QPushButton *cmdSave;
    QPushButton *cmdClose;

signals:
    // After the file was written.
    void saved();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createAnnouncementsPage();
    QWidget *createHoursPage();
    QWidget *createMessagesPage();
    QWidget *createLoudnessPage();
    void showAnnouncements();
    void showNextTimes();
    void showHours();
    void showMessages();
    void showLoudness();
    void showProblems();
    void reparse();
    void setEdited(bool edited);
    // Asks what becomes of edits not saved: saved, dropped, or the window stays.
    void askAboutEdits();
    // A field that cannot be read, in a box that nothing waits for.
    void complain(const QString &text);
    frmAnnouncement *openAnnouncement(const Announcement &shown, std::function<void(const Announcement &)> taken);
    // The keys of the announcement whose header is on that line that differ between the two.
    void writeAnnouncement(int headerLine, const Announcement &before, const Announcement &after);
    // The hours' and messages' fields into the text; false (after a box) when one cannot be read.
    bool takeHours();
    // One day's hours (0 is Monday) into the text, so that it reads back as given whichever key named the day.
    void writeDayHours(int day, const QString &text);
    bool takeMessages();
    void takeLoudness();
    QString loudnessText() const;
    QStringList messageFiles() const;
    QString path() const;

    Sources m_sources;
    MessageBoxes &m_boxes;
    ScheduleText m_text;
    Schedule m_schedule;
    // The fields as they were shown, so that only the lines of changed fields are written.
    std::array<QString, 7> m_shownHours;
    QString m_shownHolidays;
    QStringList m_shownMessageTerms;
    QString m_shownLoudness;
    bool m_edited = false;
    bool m_filling = false;
    bool m_changedOnDisk = false;
    QTimer m_nextTimes;
    QPointer<QMessageBox> m_question;
};

} // namespace vx
