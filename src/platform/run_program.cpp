/*
 * Runs a program through QProcess and waits for it, or hands the call to an installed runner.
 * RunProgram and SetProgramRunner share one runner object; while it is empty, the real process is
 * started.
 */
#include "platform/run_program.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <utility>

namespace orv {

namespace {

TProgramRunner& Runner() {
  static TProgramRunner runner;
  return runner;
}

TProgramResult RunReally(const TProgramCall& call) {
  QStringList arguments;
  for (const std::string& a : call.arguments)
    arguments << QString::fromStdString(a);
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QString::fromStdString(call.program), arguments);
  TProgramResult result;
  // A timeout here or below returns the default result, started false and exitCode -1, so a
  // program killed after 10 seconds looks like one that was not found.
  if (!process.waitForStarted(5000)) return result;
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(1000);
    return result;
  }
  result.started = process.exitStatus() == QProcess::NormalExit;
  result.exitCode = process.exitCode();
  result.output = process.readAllStandardOutput().toStdString();
  return result;
}

}  // namespace

TProgramResult RunProgram(const TProgramCall& call) {
  return Runner() ? Runner()(call) : RunReally(call);
}

// Returns the previous runner, so a test can put it back when done.
TProgramRunner SetProgramRunner(TProgramRunner runner) {
  return std::exchange(Runner(), std::move(runner));
}

bool ProgramOnPath(const std::string& program) {
  return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace orv
