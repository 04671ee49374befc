#pragma once

#include <QList>
#include <QString>

class QWidget;

// Every message to the operator goes through ShowMessage. The program shows a
// modal box titled QMV_USER; a test installs a MessageRecorder, which answers
// in its place and keeps what was asked.
enum class MessageButtons { Ok, OkCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel };

MessageAnswer ShowMessage(QWidget *parent, const QString &text, MessageButtons buttons = MessageButtons::Ok,
                          MessageIcon icon = MessageIcon::None);

class MessageRecorder
{
public:
    struct Message
    {
        QString text;
        MessageButtons buttons;
        MessageIcon icon;
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Answers for the next messages, in order; when they run out, Ok.
    void answerNext(MessageAnswer answer) { m_answers.append(answer); }
    const QList<Message> &messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    friend MessageAnswer ShowMessage(QWidget *, const QString &, MessageButtons, MessageIcon);
    MessageAnswer record(const QString &text, MessageButtons buttons, MessageIcon icon);

    QList<Message> m_messages;
    QList<MessageAnswer> m_answers;
    MessageRecorder *m_previous = nullptr;
};
