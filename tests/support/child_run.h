#pragma once
// A child run of the test program itself, for a case whose failure would end the process (an
// exception that reaches Qt's event dispatch, an allocation that fails for real): the child is
// told its case by an environment variable and writes what came of it on its standard output.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>

// Runs this program with Variable set to Case; its lines of output, once it ended normally
// (status 0) within 90 seconds.
inline bool RunChildCase(const char* Variable, const QString& Case, QStringList* Lines) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(Variable), Case);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted()) return false;
    if (!child.waitForFinished(90000)) {
        qWarning("the child did not end");
        child.kill();
        child.waitForFinished();
        return false;
    }
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("the child failed (status %d, exit %d): %s", int(child.exitStatus()),
                 child.exitCode(), qPrintable(err.right(3000)));
        return false;
    }
    *Lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    Lines->removeAll(QString());
    return true;
}
