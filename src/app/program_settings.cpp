/*
 * Holds the settings in memory and moves them between two stores, the configuration file and the
 * port memory. Load() creates both and should come first: before it, Save() has nothing to write
 * to and reports success. ChoosePort() runs the dialog on the current values and, after OK, writes
 * both stores and gathers their failures into one message.
 */
#include "program_settings.h"

#include "message_box.h"
#include "modal_dialog.h"
#include "texts.h"

#include <QDir>
#include <QStringList>

ProgramSettings::ProgramSettings(QWidget *owner)
    : m_owner(owner)
    , m_portDialog(owner)
{
}

ProgramSettings::~ProgramSettings() = default;

void ProgramSettings::Load()
{
    m_portDialog.setPortIndex(0);
    m_config = std::make_unique<ConfigFile>(ConfigFile::pathInWorkingDirectory());
    m_config->LoadOrCreateDefault(m_settings);
    if (const QString notice = m_config->Notice(); !notice.isEmpty())
        ShowMessage(m_owner, notice, MessageButtons::Ok, MessageIcon::Warning);

    m_portMemory = std::make_unique<PortMemory>(m_config->path());
    // Needs the settings read above, because the search starts from the saved port index.
    m_portMemory->load();
    // An adapter that came back under another name is found again; the
    // saved index changes only when the operator confirms it.
    m_settings.portIndex = static_cast<qint16>(m_portMemory->startupPortIndex(m_settings.portIndex));
}

PortMemory &ProgramSettings::portMemory()
{
    // Before Load() the memory is made on demand but not read from its file.
    if (!m_portMemory)
        m_portMemory = std::make_unique<PortMemory>(ConfigFile::pathInWorkingDirectory());
    return *m_portMemory;
}

QMap<int, QString> ProgramSettings::gateways() const
{
    return m_portMemory ? m_portMemory->gateways() : QMap<int, QString>();
}

void ProgramSettings::ChoosePort()
{
    PortMemory &memory = portMemory();
    m_portDialog.setPortIndex(m_settings.portIndex);
    m_portDialog.setGateways(memory.gateways());
    if (RunModal(m_portDialog) != QDialog::Accepted)
        return;
    m_settings.portIndex = m_portDialog.portIndex();
    // One OK, one message, whichever of the two files refused.
    QStringList notSaved;
    // A failure here does not end the method: the port memory is written regardless, so one
    // refusing file does not cost the operator the other half of the choice.
    if (!Save())
        notSaved << NotSavedText();
    if (!memory.choose(m_settings.portIndex, m_portDialog.gateways()))
        notSaved << Texts().portSettingsNotSaved.arg(QDir::toNativeSeparators(memory.path()));
    if (!notSaved.isEmpty())
        ShowMessage(m_owner, notSaved.join(QStringLiteral("\n\n")), MessageButtons::Ok, MessageIcon::Warning);
}

bool ProgramSettings::Save()
{
    if (!m_config || m_config->SaveConfig(m_settings))
        return true;
    // When the write failed because saving is refused altogether, this turns the failure into true
    // and callers show no second message. Any other failure returns false.
    return m_config->savingRefused();
}

QString ProgramSettings::NotSavedText() const
{
    return Texts().configFileNotSaved.arg(QDir::toNativeSeparators(configPath()));
}
