#pragma once
// The parties window " Proveedores / Clientes " over the party cache (alias "pc"), its record
// dialog DATOSPC, delete, search, the class dialog TIPOPC and the printout "tapro".
#include <QDialog>
#include <QString>
#include <string>

#include "masters/parties.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace talmero::app {

class ListWindow;

// The record dialog DATOSPC. "Grabar" (111) saves through GRABARUC and closes only when the
// save succeeded; "Cancelar" (112) closes without saving.
class PartyDialog : public QDialog {
  Q_OBJECT
 public:
  PartyDialog(bool adding, const PartyValues& values, std::string alias, QWidget* parent = nullptr);
  bool saved() const { return saved_; }
  PartyValues values() const;

 private:
  void save();
  void codeChanged();
  bool codeIsNew();
  bool adding_;
  bool saved_ = false;
  std::string alias_;
  PartyValues shown_;  // the values the dialog opened with
  std::string di_;
  QLineEdit *code_, *codigo_, *rs_, *nom1_, *nom2_, *ape1_, *ape2_, *fono_;
  QComboBox *doc_, *tipo_;
};

// A_PRO: reloads the party cache, opens it under "pc" and shows the window (answered for tests).
ListWindow* A_PRO();
// EDITPC: the record dialog on the cache open under `alias` (adding: a blank record). After a
// save the cache stands on the saved party and `control` (the list window, or nothing) is
// refreshed and takes the focus.
void EDITPC(QWidget* control, bool adding, const std::string& alias = "pc");
void DELPC(ListWindow& w);
void SEEKPC(ListWindow& w);
// TIPOPC: the class dialog of the printout; its button 175 stores the chosen item in W_OP.
void TIPOPC(QWidget* parent = nullptr);
void LISTPC(ListWindow& w);
// WSUNAT: copies the identifier to the clipboard and opens the taxpayer look-up page
// (setting TALMERO_SUNAT_URL).
void WSUNAT(QWidget* dialog, const QString& identifier);
// Makes "*" in the party pickers open DATOSPC in its add mode.
void installPartyEditor();

}  // namespace talmero::app
