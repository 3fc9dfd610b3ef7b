#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace quenmira {

// Bytes over two pipes (this process's standard input and output) without ever blocking: input is
// read as it arrives, output is queued and written as the pipe takes it.
class StdioLineChannel : public QObject
{
    Q_OBJECT
public:
    StdioLineChannel(int inputDescriptor, int outputDescriptor, QObject *parent = nullptr);

    // Queues the bytes; nothing is written once the output is gone.
    void write(const QByteArray &bytes);
    // Whether everything queued is written (or can never be).
    bool isDrained() const { return m_written == m_pending.size(); }

Q_SIGNALS:
    void received(const QByteArray &bytes);
    // The input reached its end or failed: the other side is gone or let go.
    void inputClosed();
    // Everything queued has been written, or the output is gone.
    void drained();

private:
    void readInput();
    void flush();

    int m_input;
    int m_output;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    // Queued bytes; the first m_written of them are written.
    QByteArray m_pending;
    qsizetype m_written = 0;
    bool m_outputGone = false;
};

} // namespace quenmira
