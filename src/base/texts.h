// The program's text set: every caption, label, status word and message that
// a window sets at run time, the fault names and a few small number-to-text
// helpers shared by all windows.
//
// The texts are the device family's own wording. Operators and service staff
// recognise them from the device screens and manuals, so they stay exactly as
// they are, odd spellings ("Seclet Device", "Devece", "Unknow24") and
// full-width punctuation ("Value：", "Finished！", "Connecting……") included.
#pragma once

#include <QChar>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <array>
#include <initializer_list>

struct TextSet
{
    // The context of the set's texts in the translation.
    Q_DECLARE_TR_FUNCTIONS(TextSet)

public:
    // --- Lists ---------------------------------------------------------------

    // Names of the inverter and MPPT fault and warning codes, indexed by code.
    static constexpr int kFaultCount = 38;
    std::array<QString, kFaultCount> faultNames;

    // Fault record: one row per stored record, newest first.
    std::array<QString, 10> recordNames;
    // Fault record: the values kept per inverter record and per MPPT record.
    std::array<QString, 9> inverterRecordValueNames;
    std::array<QString, 9> mpptRecordValueNames;

    // Connection dialog: the phase caption, indexed by its transfer mode
    // (0 write and verify, 1 write, 2 read, 3 identify, 4 clock).
    std::array<QString, 5> transferPhaseNames;

    // Parameter settings: choices in the order of their register values.
    std::array<QString, 4> batteryTypeNames;    // lead-acid, NiCd, NiMH, lithium
    std::array<QString, 2> screenLanguageNames; // English, Chinese

    // Device list editor: the lines of the message shown before a station
    // address is written, in order; each ends in its own "\n". The first
    // holds a %d for the address.
    std::array<QString, 8> addressChangeInstructionLines;

    // --- Shown by several windows ----------------------------------------------

    QString portSelect;            // main window group box, port selection dialog
    // Port selection dialog: the RS485 gateway field, its hint and tip, and
    // the message for an address that is none; the program's own words.
    QString gatewayLabel;
    QString gatewayHint;
    QString gatewayTip;
    QString gatewayAddressInvalid; // %1 what was entered
    // Start-up or port choice, when QMV_PORTS.INI (%1) cannot be written.
    QString portSettingsNotSaved;
    // Port choice or device list, when QMV_USE.INI (%1) cannot be written;
    // the program's own words.
    QString configFileNotSaved;
    QString portBusy;              // message when the serial port cannot be opened
    // Its second line when the port is there but this user may not open it:
    // the program's own words, not the device's.
    QString portNoPermission;
    // Its second line when there is nothing at the port's path (%1): the
    // program's own words.
    QString portMissing;
    // Start-up, when QMV_USE.INI can neither be read nor set aside (%1 the
    // file, %2 the set-aside name): the program's own words, not the device's.
    QString configFileKept;
    QString configFileTooLarge;    // %1 the file
    QString configFileSetAside;    // %1 the file, %2 the kept copy
    // The link's state beside the device selector; the program's own words.
    QString portLost;              // "Port lost"
    QString noReply;               // "No reply"
    QString deviceRefuses;         // every request refused: %1 the exception code
    QString broadcastMark;         // the selected entry is at station 0
    // Beside the device selector when a command was dropped; the program's
    // own words. %1 one of the reasons below.
    QString commandNotSent;
    QString commandNotConfirmed;   // it went out, but no acknowledgement came
    QString commandNoDevice;
    QString commandBroadcast;
    QString commandOtherDevice;
    QString commandNoPort;
    QString commandPortClosed;
    QString commandNoAnswer;
    QString commandRefused;        // %1 the exception code
    // What the link's requests met, on one line under the picture; the
    // program's own words. %1 replies, %2 timeouts, %3 CRC or framing
    // errors, %4 exception replies, %5 the median response time as
    // linkMedianMs (%1 milliseconds) or linkNoMedian.
    QString linkStatusLine;
    QString linkMedianMs;
    QString linkNoMedian;
    QString linkStatusToolTip;     // %1 the waiting time in milliseconds
    // After the line while the device's waiting time is raised: %1 seconds.
    QString linkWaitingTime;
    // A device entry at station 0; the program's own words.
    QString broadcastAddress;
    // Start-up with --data-folder, when the folder (%1) cannot be made the
    // working folder: the program's own words.
    QString dataFolderUnusable;
    QString communicationFailure;  // message when the device does not answer
    QString selectDevice;          // device list editor, multi-site device selection
    QString selectColumn;          // list column heading, same two windows
    QString diagnosticWarning;     // diagnostic page and "More" menu
    QString faultCodeValuePrefix;  // "Value：", before codes the fault table has no name for
    QString celsiusUnit;           // "℃"
    QString fahrenheitUnit;        // "℉"

    // --- Main window -----------------------------------------------------------

    QString addEditDevices;        // "Add editing\n device"
    QString deviceSelectorGroup;   // "Seclet Device"
    QString editDevice;
    QString commandRun;            // "Running"
    QString commandForcedShutdown; // "Forced\nShutdown"
    QString commandFaultReset;
    QString commandMute;
    QString commandUnmute;
    QString more;
    QString statusGroup;           // "Status"
    QString mainsInput;
    QString frequencyQualified;
    QString phaseLocking;
    QString relay;
    QString mainsCharging;
    QString forcedShutdown;        // status label "Forced Shutdown"
    QString boostWork;
    QString inverterWorking;
    QString mpptCharging;
    QString inverterFault;         // "Inverter\nFault"
    QString inverterWarning;       // "Inverter\nWarning"
    QString mpptFault;             // "MPPT\nFault"
    QString mpptWarning;           // "MPPT\nWarning"
    QString multipleSites;         // "Multiple\nsites"

    // Status words of the status column.
    QString statusHave;
    QString statusNone;
    QString statusPass;
    QString statusError;
    QString statusLock;
    QString statusPull;
    QString statusFreed;
    QString statusCharging;
    QString statusOn;
    QString statusOff;

    // --- Connection dialog -----------------------------------------------------

    QString connecting;            // "Connecting……"
    QString finished;              // "Finished！"
    // Three %d: register count, failing point, value read back.
    QString writeVerifyFailed;

    // --- Device list editor ----------------------------------------------------

    QString tooManyDevices;
    QString deviceNameColumn;
    QString stationAddressColumn;
    QString duplicateDeviceName;     // "Repeat with%ddevice name"
    QString duplicateStationAddress; // "Repeat with%dstation address"
    // The entry dialog's checks of what was typed.
    QString entryTooLong;            // "Enter no more than %1 characters."
    QString entryNotAByte;           // "Enter an integer between 0 and 255."
    QString entryOutOfRange;         // "Enter an integer between %1 and %2."

    // --- Parameter settings ----------------------------------------------------

    QString alarmOff;
    QString backLightKeepOn;
    QString prioritySolar;         // "Solar"
    QString priorityGrid;          // "Grid"
    QString priorityGroup;         // "Optional"
    QString batteryType;
    QString frequencyStandard;
    QString screenTemperatureUnit;
    QString shieldedMainsCharging;
    QString ratedVoltage;
    QString screenLanguage;
    QString outputLineSelect;      // "Series - parallel mode output line select"
    QString parallelModeOutputLine;
    QString seriesModeOutputLine;
    QString roleMaster;
    QString roleSlave;
    QString roleSlavePhaseB;
    QString roleSlavePhaseC;
    QString writeParameters;       // "Writing parameter"
    QString timeCorrection;
    QString parametersUnchanged;   // "Parameter withour making any change, ..."
    QString dangerousOperation;    // confirmation of a risky setting

    // --- Multi-site overview ---------------------------------------------------

    QString inverterOutputPowerCaption;
    QString solarPowerCaption;      // "The solar generating capacity power"
    QString scaleGroup;             // "Absolutely REF"
    QString scaleToRatedPower;      // "Devece\nrated\npower"
    QString scaleToMaximum;         // "The\nmaximum"
    QString insertRemoveDevice;     // "Inset Or\nRemove\nDevice"
    QString onlyOneDevice;          // the device list holds a single device

    // --- Multi-site device selection -------------------------------------------

    QString availableDevicesColumn; // "You can add the device"
    QString usedDevicesColumn;      // "The device has been used"
    QString tooManySites;           // "Add project should not be more than"
};

// The one text set, created on first use, in the language of the translators
// installed then, and never changed afterwards.
const TextSet &Texts();

// Fills the "%d" placeholders of a text template, in order, with numbers.
// Placeholders left over when the numbers run out stay as they are; extra
// numbers are ignored. Nothing else in the template is interpreted, so a
// stray '%' is kept verbatim.
QString FillNumbers(const QString &tmpl, std::initializer_list<int> numbers);

// Name of an inverter or MPPT fault or warning code. The code is read as
// signed 16-bit; codes outside the table read "Value：" and the number.
QString FaultCodeText(quint16 code);

// A register value as a fixed-point number with the given number of decimals
// and an optional unit character (QChar() for none). Decimals outside 0..3
// are clamped into that range.
QString FormatValue(qint16 value, int decimals, QChar unit = QChar());

// Rated power class of a power in watts: the largest multiple of 500 not
// above it, 0 for negative values, at most 8000.
qint16 PowerClass(qint32 watts);
