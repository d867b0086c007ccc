#pragma once
// Number edits of the editor's dialogs: which typed keys they take, and the message for a text
// that is not a whole number.
#include <QString>

class QLineEdit;

namespace orv {

// Drops every typed character but the digits 0 to 9; Backspace too unless `allowBackspace`.
// Keys that type nothing (arrows, Delete, Tab, Enter) pass.
void AcceptTypedDigitsOnly(QLineEdit* edit, bool allowBackspace);

// The text as a whole number; false for an empty or other text, or one out of range.
bool WholeNumber(const QString& text, int& value);

// "'12a' is not a valid integer value"
QString NotAnIntegerMessage(const QString& text);

}  // namespace orv
