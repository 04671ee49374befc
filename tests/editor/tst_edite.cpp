// The device list editor's windows on the offscreen platform: the list as
// the table says, marks that follow the pointer, double-click to edit, the
// entry dialog's fields and messages, Cancel in the entry dialog.

#include "edite.h"
#include "edite_dlg.h"
#include "message_box.h"
#include "texts.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

DeviceTable threeDevices()
{
    DeviceTable table;
    table[0] = {QStringLiteral("Barn"), 1};
    table[1] = {QStringLiteral("Roof"), 2};
    table[2] = {QStringLiteral("Pump"), 5};
    return table;
}

QTableWidget *listOf(EditE &editor)
{
    return qobject_cast<QTableWidget *>(editor.control(1070));
}

void clickRow(EditE &editor, int row, int column = 2)
{
    QTableWidget *list = listOf(editor);
    const QPoint at = row < list->rowCount() ? list->visualItemRect(list->item(row, column)).center()
                                             : QPoint(10, list->viewport()->height() - 5);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

QStringList checkedRows(EditE &editor)
{
    QStringList out;
    QTableWidget *list = listOf(editor);
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->item(i, 0)->checkState() == Qt::Checked)
            out << QString::number(i);
    return out;
}

} // namespace

class TestEditE : public QObject
{
    Q_OBJECT

private slots:
    void listShowsTheTable()
    {
        EditE editor(threeDevices(), 3, 9);
        editor.OnInitDialog();
        QTableWidget *list = listOf(editor);
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), Texts().selectColumn);
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("Station Address"));
        QCOMPARE(list->horizontalHeaderItem(2)->text(), QStringLiteral("Device Name"));
        QCOMPARE(list->columnWidth(0), 60);
        // At least 60 pixels, and the whole heading.
        QVERIFY(list->columnWidth(1) >= 60);
        QVERIFY(list->columnWidth(1) > list->fontMetrics().horizontalAdvance(QStringLiteral("Station Address")));
        QCOMPARE(list->item(2, 0)->text(), QStringLiteral("3"));
        QCOMPARE(list->item(2, 1)->text(), QStringLiteral("5"));
        QCOMPARE(list->item(2, 2)->text(), QStringLiteral("Pump"));
        QVERIFY(list->showGrid());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Inset equipment"));
    }

    // A click marks its row (check and selection); a click beside the rows
    // clears both; Down keeps the moved device marked.
    void marksFollowThePointer()
    {
        EditE editor(threeDevices(), 3, 9);
        editor.OnInitDialog();
        clickRow(editor, 1);
        QCOMPARE(checkedRows(editor), QStringList{"1"});
        QCOMPARE(listOf(editor)->currentRow(), 1);
        clickRow(editor, 0, 0);
        QCOMPARE(checkedRows(editor), QStringList{"0"});
        editor.OnDown();
        QCOMPARE(listOf(editor)->item(1, 2)->text(), QStringLiteral("Barn"));
        QCOMPARE(checkedRows(editor), QStringList{"1"});
        QCOMPARE(editor.editing().selectedRow(), 1);
        clickRow(editor, 5);
        QVERIFY(checkedRows(editor).isEmpty());
        QCOMPARE(editor.editing().selectedRow(), -1);

        MessageRecorder messages;
        editor.OnDelete();
        QCOMPARE(messages.texts(), QStringList{Texts().selectDevice});
    }

    // Double-clicking a row edits that device; the entry dialog opens with
    // its name and address, and its fields take at most 40 characters and
    // digits only.
    void doubleClickEdits()
    {
        EditE editor(threeDevices(), 3, 9);
        editor.OnInitDialog();
        QString shownName, shownAddress;
        int nameLimit = 0;
        bool lettersTaken = true;
        ModalDialogDriver driver([&](ModalDialog &dialog) {
            auto *name = qobject_cast<QLineEdit *>(dialog.control(1008));
            auto *address = qobject_cast<QLineEdit *>(dialog.control(1009));
            shownName = name->text();
            shownAddress = address->text();
            nameLimit = name->maxLength();
            address->clear();
            QTest::keyClicks(address, QStringLiteral("a1b2"));
            lettersTaken = address->text() != QStringLiteral("12");
            name->setText(QStringLiteral("Attic"));
            MessageRecorder question;
            question.answerNext(MessageAnswer::Cancel); // the device has the address already
            qobject_cast<QPushButton *>(dialog.control(1))->click();
            return dialog.result();
        });
        QTableWidget *list = listOf(editor);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2, 2)).center());
        QCOMPARE(driver.runs(), 1);
        QCOMPARE(shownName, QStringLiteral("Pump"));
        QCOMPARE(shownAddress, QStringLiteral("5"));
        QCOMPARE(nameLimit, 40);
        QVERIFY(!lettersTaken);
        QCOMPARE(list->item(2, 2)->text(), QStringLiteral("Attic"));
        QCOMPARE(list->item(2, 1)->text(), QStringLiteral("12"));
        QCOMPARE(editor.table()[2].stationAddress, qint16(12));
    }

    // The entry dialog stays open on a clash, tells both clashes, and ends
    // with Cancel from its Cancel button without changing anything.
    void entryDialogRefusesClashes()
    {
        const DeviceTable table = threeDevices();
        EditE_Dlg entry(table, {QStringLiteral("Pump"), 5, 3, 2}, 9);
        entry.OnInitDialog();
        qobject_cast<QLineEdit *>(entry.control(1008))->setText(QStringLiteral("Barn"));
        qobject_cast<QLineEdit *>(entry.control(1009))->setText(QStringLiteral("2"));
        MessageRecorder messages;
        qobject_cast<QPushButton *>(entry.control(1))->click();
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("Repeat with0device name"),
                                                QStringLiteral("Repeat with1station address")}));
        QCOMPARE(entry.result(), int(QDialog::Rejected));
        qobject_cast<QPushButton *>(entry.control(2))->click();
        QCOMPARE(entry.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestEditE)
#include "tst_edite.moc"
