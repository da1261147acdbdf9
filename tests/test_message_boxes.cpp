#include "support/TestMain.h"

#include "platform/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using namespace vx;

// The program's boxes as the operator answers them: with a button, with Esc, or with the close box.
class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    // Leaving a box answers its cancel, or OK where that is the only button; a Yes/No question has no
    // cancel, so leaving it does nothing and the box waits for Yes or No.
    void leavingABox_data()
    {
        QTest::addColumn<BoxButtons>("buttons");
        QTest::addColumn<bool>("byEsc"); // else by the close box
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<BoxAnswer>("answer");
        QTest::newRow("Yes/No, Esc") << BoxButtons::YesNo << true << true << BoxAnswer::Yes;
        QTest::newRow("Yes/No, close box") << BoxButtons::YesNo << false << true << BoxAnswer::Yes;
        QTest::newRow("OK, Esc") << BoxButtons::Ok << true << false << BoxAnswer::Ok;
        QTest::newRow("OK, close box") << BoxButtons::Ok << false << false << BoxAnswer::Ok;
        QTest::newRow("Retry/Cancel, Esc") << BoxButtons::RetryCancel << true << false << BoxAnswer::Cancel;
        QTest::newRow("Retry/Cancel, close box") << BoxButtons::RetryCancel << false << false << BoxAnswer::Cancel;
    }
    void leavingABox()
    {
        QFETCH(BoxButtons, buttons);
        QFETCH(bool, byEsc);
        QFETCH(bool, stillOpen);
        QFETCH(BoxAnswer, answer);
        QWidget owner;
        owner.show();
        bool open = false;
        QTimer::singleShot(0, &owner, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (byEsc)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
            open = box->isVisible();
            if (open)
                box->button(QMessageBox::Yes)->click(); // the one way out of a question
        });
        QtMessageBoxes boxes;
        QCOMPARE(
            boxes.show(&owner, "Do you want to save the current playlist?", buttons, BoxIcon::None, "Save Playlist?"),
            answer);
        QCOMPARE(open, stillOpen);
    }
};

VX_TEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
