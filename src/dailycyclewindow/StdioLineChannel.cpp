/*
 * Pumps bytes between two descriptors and Qt signals from the event loop. Arriving input goes out
 * through received() until the input ends; output is tried at once in write(), and what the pipe
 * refuses waits in m_pending until the write notifier calls flush() again.
 */
#include "dailycyclewindow/StdioLineChannel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quenmira {

namespace {

void makeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Adds to the flags already set; when they can't be read, the descriptor stays as it was.
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

StdioLineChannel::StdioLineChannel(int inputDescriptor, int outputDescriptor, QObject *parent)
    : QObject(parent)
    , m_input(inputDescriptor)
    , m_output(outputDescriptor)
    , m_readNotifier(new QSocketNotifier(inputDescriptor, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(outputDescriptor, QSocketNotifier::Write, this))
{
    makeNonBlocking(m_input);
    makeNonBlocking(m_output);
    // A pipe with room counts as writable all the time, so this is on only while bytes wait.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &StdioLineChannel::readInput);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &StdioLineChannel::flush);
}

void StdioLineChannel::write(const QByteArray &bytes)
{
    if (m_outputGone)
        return;
    m_pending += bytes;
    // May emit drained() before write() returns, so callers check isDrained() before waiting for
    // the signal.
    flush();
}

void StdioLineChannel::readInput()
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(m_input, buffer, sizeof buffer);
        if (count > 0) {
            // A chunk ends wherever the read did, possibly inside a line; receivers must join the
            // pieces.
            Q_EMIT received(QByteArray(buffer, count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of input, or an error that will not pass.
        m_readNotifier->setEnabled(false);
        // The notifier is off first: an ended input stays readable and would activate it
        // endlessly.
        Q_EMIT inputClosed();
        return;
    }
}

void StdioLineChannel::flush()
{
    while (m_written < m_pending.size()) {
        const ssize_t count =
            ::write(m_output, m_pending.constData() + m_written, size_t(m_pending.size() - m_written));
        if (count > 0) {
            m_written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // What is written goes once it is half of the queue, so each byte moves at most once
            // more however slowly the pipe takes it.
            if (m_written > m_pending.size() / 2) {
                // With 100 bytes queued and 60 written, the remaining 40 move to the front; with
                // 50 written, nothing moves.
                m_pending.remove(0, m_written);
                m_written = 0;
            }
            m_writeNotifier->setEnabled(true);
            return;
        }
        // The reader is gone (EPIPE): nothing will ever be read.
        m_outputGone = true;
        break;
    }
    // Reached after success and failure alike; unsent bytes are dropped, and isDrained() is true
    // before drained() goes out.
    m_pending = QByteArray();
    m_written = 0;
    m_writeNotifier->setEnabled(false);
    Q_EMIT drained();
}

} // namespace quenmira
