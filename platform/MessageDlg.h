#pragma once

#include <QString>

class QWidget;

namespace km5 {

// The four kinds of message box the program uses, each with its fixed buttons:
// - Information: information icon, OK; caption "Информация"
// - Error: error icon, OK; caption "Ошибка"
// - Confirmation: question icon, OK and Cancel; caption "Подтверждение"
// - Custom: a plain question, no icon, the executable's file name as caption,
//   Yes and No, Yes the default.
enum class MessageKind { Information, Error, Confirmation, Custom };

// Shows a modal box made anew and returns true only for the affirmative
// answer (OK or Yes); No, Cancel, Esc and closing the box count alike.
// Lines of the text are separated by "\n". A caption given replaces the
// kind's own (the program's name over "О программе").
bool MessageDlg(const QString &text, MessageKind kind, QWidget *parent = nullptr,
                const QString &caption = {});

} // namespace km5
