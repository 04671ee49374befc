#pragma once

#include "modal_dialog.h"

#include <QMap>
#include <QString>

#include <memory>

namespace Ui {
class CAboutDlg;
}

// The port dialog: the serial port or RS485 gateway is chosen here.
// It is also the About box, whence its name. The owner sets the port index
// before running it and reads it back after OK. A COM number may stand for
// an RS485 gateway instead (tcp://HOST:PORT): the owner hands in the
// gateways kept and takes them back after OK; CANCEL leaves them as they
// were.
class CAboutDlg : public ModalDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    ~CAboutDlg() override;

    qint16 portIndex() const { return m_portIndex; }
    void setPortIndex(qint16 index) { m_portIndex = index; }
    // Port number n (COMn) → tcp://HOST:PORT.
    QMap<int, QString> gateways() const { return m_gateways; }
    void setGateways(const QMap<int, QString> &gateways) { m_gateways = gateways; }

    void OnInitDialog() override;
    // OK: the selected port becomes the port index and the gateways entered
    // are kept; an entry that is no gateway address is shown and nothing is
    // taken.
    void OnOK();

private:
    void onPortChanged(int index);
    void onGatewayEdited(const QString &text);
    // The gateways as entered so far, each that parses in its usual form.
    QMap<int, QString> parsedGateways() const;

    std::unique_ptr<Ui::CAboutDlg> m_ui;
    qint16 m_portIndex = 0;
    QMap<int, QString> m_gateways;
    // What is typed in the gateway field, by port number, while the dialog runs.
    QMap<int, QString> m_gatewayTexts;
    int m_shownPort = 0;
};
