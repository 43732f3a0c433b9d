#pragma once

class QComboBox;
class QLabel;
class QString;

// What assistive technology reads of the controls that show a value.

// A label that shows a value (status bytes, an amount): its accessible name says what the value
// is, and the value stays readable as its accessible description (a label with a name of its own
// no longer offers its text). Set the value with SetLabelValue.
void NameValueLabel(QLabel* label, const QString& name);
// Shows the value and keeps the accessible description with it.
void SetLabelValue(QLabel* label, const QString& text);

// A drop-down list named by its caption ("Port") with its current entry as its value and as its
// text (what the Linux accessibility bridge passes on). Qt on Unix gives a list the name of its
// current entry instead.
void NameList(QComboBox* list, const QString& name);
