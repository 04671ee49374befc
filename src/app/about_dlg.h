#pragma once

#include "modal_dialog.h"

#include <memory>

namespace Ui {
class CAboutDlg;
}

// The About box, which is also where the serial port is chosen. The owner
// sets the port index before running it and reads it back after OK.
class CAboutDlg : public ModalDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    ~CAboutDlg() override;

    qint16 portIndex() const { return m_portIndex; }
    void setPortIndex(qint16 index) { m_portIndex = index; }

    void OnInitDialog() override;
    // OK: the selected port becomes the port index.
    void OnOK();

private:
    std::unique_ptr<Ui::CAboutDlg> m_ui;
    qint16 m_portIndex = 0;
};
