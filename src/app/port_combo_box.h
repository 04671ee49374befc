#pragma once

#include <QComboBox>

// The port list: COM1 to COM50, each with the device it leads to. The
// devices are looked up afresh whenever the list drops down, so an adapter
// plugged in while the dialog is open shows up.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kPortCount = 50;

    explicit PortComboBox(QWidget *parent = nullptr);
    void refreshEntries();
    void showPopup() override;

    static QString entryText(int portNumber, const QString &systemPath, const QString &description);
};
