#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

// One scan of the source folder on a thread of its own: walks into a private list, sorts it
// and hands the finished list over in Found, which the receiver takes on its own thread.
// It frees itself when it ends; nobody waits for it or stops it.
class TFileSearcher : public QThread {
    Q_OBJECT
public:
    TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation);

Q_SIGNALS:
    void Found(quint64 generation, const QStringList& musicList, const QString& droppedFile);

protected:
    void run() override;

private:
    const QString sourceDirectory_;
    const QString droppedFile_;
    const quint64 generation_;
};
