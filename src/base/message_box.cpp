/*
 * Shows a message as a modal box, or hands it to the newest living recorder and returns that
 * recorder's answer without any window. g_recorder heads a chain: each constructor puts its object
 * in front and each destructor restores the one before, so recorders have to be destroyed in the
 * reverse order of their creation.
 */
#include "message_box.h"

#include <QMessageBox>

namespace {
MessageRecorder *g_recorder = nullptr;
} // namespace

MessageRecorder::MessageRecorder()
    : m_previous(g_recorder)
{
    g_recorder = this;
}

MessageRecorder::~MessageRecorder()
{
    g_recorder = m_previous;
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const Message &m : m_messages)
        out << m.text;
    return out;
}

MessageAnswer MessageRecorder::record(const QString &text, MessageButtons buttons, MessageIcon icon)
{
    m_messages.append({text, buttons, icon});
    // Answers are used up one by one: after a single queued Cancel, the first message gets Cancel
    // and the second Ok.
    return m_answers.isEmpty() ? MessageAnswer::Ok : m_answers.takeFirst();
}

MessageAnswer ShowMessage(QWidget *parent, const QString &text, MessageButtons buttons, MessageIcon icon)
{
    if (g_recorder)
        return g_recorder->record(text, buttons, icon);

    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("QMV_USER"));
    box.setText(text);
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MessageButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // With Ok as the only button, Qt takes Escape for that button, so Cancel comes back only from
    // an OkCancel box.
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}
