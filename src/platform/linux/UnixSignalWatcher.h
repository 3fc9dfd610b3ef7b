#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace quenmira {

// Turns the given Unix signals into a Qt signal on the main thread (self-pipe), so that a
// SIGTERM ends the application through the same path as the Quit command.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signals, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void readPending();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quenmira
