#pragma once

#include "display_language.h"
#include "program_settings.h"
#include "live_display.h"
#include "live_registers.h"
#include "history_recording.h"
#include "modal_dialog.h"
#include "modbus_bus.h"
#include "poll_cycle.h"
#include "window_timers.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class QComboBox;
class QLabel;
class QMenu;

namespace Ui {
class CQMV_USERDlg;
}

// The main window: the power-flow picture of the selected device with its
// measurements and status, the device selector and the command buttons. It
// holds the bus of its port for the whole run, polls the device through it
// and opens every other dialog, each one more client of the same bus.
class CQMV_USERDlg : public ModalDialog, private PollCycleHost
{
    Q_OBJECT
public:
    explicit CQMV_USERDlg(QWidget *parent = nullptr);
    ~CQMV_USERDlg() override;

    // Start-up: configuration, port dialog, port, captions, timers.
    void OnInitDialog() override;

    // Around a dialog that asks the devices itself.
    void SuspendPolling();
    void ResumePolling();

    const StoredSettings &settings() const { return m_program.settings(); }
    QString configPath() const { return m_program.configPath(); }
    PollCycle &pollCycle() { return m_cycle; }
    // The bus of the port, from start-up on.
    ModbusBus &bus() { return *m_bus; }
    const LiveRegisters &liveRegisters() const { return m_registers; }
    // The port number the bus was opened with at start-up.
    quint16 portNumber() const;
    // The history of every device in the list, from start-up on.
    HistoryRecording *history() const { return m_history.get(); }

    // The language the windows were made in; the menu offers the others.
    void setUiLanguage(UiLanguage language);
    UiLanguage uiLanguage() const { return m_uiLanguage; }
    // The choice in the menu: kept in QMV_PORTS.INI for the next start, said
    // in both languages when it differs from the windows' language now.
    void OnLanguageChosen(UiLanguage language);
    // The window's right-click menu, filled; shown by contextMenuEvent, and
    // from the keyboard by Shift+F10 and the Menu key.
    void fillContextMenu(QMenu &menu);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // PollCycleHost
    std::optional<qint16> SelectedStation() const override;
    void UpdateStatusDisplay() override;
    void UpdateLinkStatus() override;
    void ShowValuesState(ValuesState state) override;
    void ShowCommandNotice(const QString &notice) override;
    void AnimatePowerFlow() override;
    void AnimateBattery() override;

    void setCaptions();
    void setButtonIcons();
    void fillDeviceSelector();
    void applySettingsToControls();
    void collectSettingsFromControls();
    // The controls' settings kept in QMV_USE.INI; false when it could not
    // be written and the operator is yet to hear of it.
    bool saveConfig();
    // The port dialog, with the controls' settings kept too.
    void choosePort();
    void showPictures(const PictureChanges &changes);
    // The context menu at that point; once at a time.
    void showContextMenu(const QPoint &globalPos);
    // Where the menu opens from the keyboard: at the control with the focus.
    QPoint keyboardMenuPosition() const;
    // The link's state beside the device selector: the port lost, no reply,
    // or nothing when values come in.
    void showLinkState();
    // What the link's requests to the selected device met, under the
    // picture; refreshed with the values.
    void showLinkStatistics();

    void OnPortSelect();
    void OnDeviceSelected();
    // Command buttons: nothing goes to a broadcast entry, and the window
    // says why.
    void OnCommand(qint16 commandValue);
    void OnMute();
    bool broadcastSelected() const;
    void OnEditDevices();
    void OnEditDevice();
    void OnMore();
    void OnMultipleSites();
    void OnAbout();
    // The History window; one at a time, raised when already open.
    void OnHistory();
    // Buttons that act on the selected device: false, after telling the
    // operator to choose one, when there is none.
    bool requireDevice();
    // The devices of the list for the history: every entry but broadcast
    // ones.
    void recordDevicesInUse();

    std::unique_ptr<Ui::CQMV_USERDlg> m_ui;
    ProgramSettings m_program;
    // The program's settings, as m_program keeps them.
    StoredSettings &m_settings;
    std::shared_ptr<ModbusBus> m_bus;
    std::unique_ptr<HistoryRecording> m_history;
    UiLanguage m_uiLanguage = UiLanguage::English;
    UiLanguage m_chosenLanguage = UiLanguage::English; // checked in the menu
    LiveRegisters m_registers;
    LiveDisplay m_display;
    WindowTimers m_timers;
    PollCycle m_cycle;
    QLabel *m_linkState = nullptr;
    // Why the last command was dropped, under the device selector for a
    // while.
    QLabel *m_commandNotice = nullptr;
    QTimer m_commandNoticeTimer;
    QPointer<QWidget> m_historyWindow;
    bool m_contextMenuShown = false;
};
