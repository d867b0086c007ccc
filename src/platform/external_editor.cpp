/*
 * Splits a stored command line into program and options, then launches it detached, so the editor
 * can outlive this program.
 */
#include "platform/external_editor.h"

#include <QProcess>
#include <QStringList>

namespace orv {

TEditorCall EditorCall(const std::string& command, const std::string& file) {
  const QStringList parts = QProcess::splitCommand(QString::fromStdString(command));
  TEditorCall call;
  if (parts.isEmpty()) return call;
  call.program = parts.front().toStdString();
  for (qsizetype i = 1; i < parts.size(); ++i)
    call.arguments.push_back(parts[i].toStdString());
  // Added after the split, so blanks in the path can't break it: `gimp -n` with `/tmp/a b.png`
  // gives two arguments.
  call.arguments.push_back(file);
  return call;
}

bool StartEditor(const TEditorCall& call) {
  QStringList arguments;
  for (const std::string& a : call.arguments)
    arguments << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(call.program), arguments);
}

}  // namespace orv
