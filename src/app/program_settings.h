// What the program keeps between runs, and how a run starts from it: the
// device list and window settings in QMV_USE.INI, the port memory beside
// it (the adapter behind each port number, the gateways), and the port
// dialog that chooses the port at start-up and on the operator's request.
// The main window holds one and reads its settings; it never touches the
// files itself.
#pragma once

#include "about_dlg.h"
#include "config_file.h"
#include "port_memory.h"
#include "stored_settings.h"

#include <QString>

#include <memory>

class QWidget;

class ProgramSettings
{
public:
    // Messages and the port dialog appear over the owner.
    explicit ProgramSettings(QWidget *owner);
    ~ProgramSettings();

    // Start-up: QMV_USE.INI read (or made, with its notice shown), the port
    // memory read, and the saved port found again should its adapter have
    // come back under another name.
    void Load();
    // The port dialog over the current choice; after OK the port, its
    // adapter and the gateways are kept in both files, with one message
    // whichever of them refused. The new port is used from the next start.
    void ChoosePort();
    // Writes QMV_USE.INI; false when it could not and the operator is yet
    // to hear of it (a file kept as it was found refuses every save, and
    // start-up has said so).
    bool Save();
    // What the operator is told when Save() returned false.
    QString NotSavedText() const;

    StoredSettings &settings() { return m_settings; }
    const StoredSettings &settings() const { return m_settings; }
    QString configPath() const { return m_config ? m_config->path() : QString(); }
    // The gateways known, for the about box's own port list.
    QMap<int, QString> gateways() const;

private:
    PortMemory &portMemory();

    QWidget *m_owner;
    CAboutDlg m_portDialog;
    StoredSettings m_settings;
    std::unique_ptr<ConfigFile> m_config;
    std::unique_ptr<PortMemory> m_portMemory;
};
