#pragma once
// BLOQUEA / DESBLOQUEA: freeze a dialog while long work runs (every control disabled, the
// dialog refuses to close, also with Esc) and release it again.
class QWidget;

namespace talmero::app {

void BLOQUEA(QWidget* dialog);
void DESBLOQUEA(QWidget* dialog);

}  // namespace talmero::app
