#pragma once
// The Utilitarios menu entries on the company database as a whole: backup (the program ends
// after it), compaction and the clean-up of rejected characters.
class QWidget;

namespace talmero::app {

// "&BackUp": compresses the company database with the dialog "Espere comprimiendo
// archivos..." and then closes `mainWindow` (the program ends), whatever the outcome.
// Answers whether the archive was written.
bool U_BACKUP(QWidget* mainWindow);
// "&Reparar DB".
bool U_REPARAR();
// "&Caracteres no aceptados ".
void U_CARACTER();

}  // namespace talmero::app
