#pragma once
// The statement-format editor (lines of format "UNO" or "DOS") and the link window of the
// chart's posting accounts to the lines of one format.
#include <string>

#include "session/listwindow.h"

namespace talmero::app {

// The choices of the two windows' "Tipo de Formato" questions.
struct FormatState {
  int WFB = 0;            // format window: the answer (1 UNO, 2 DOS, 0 closed)
  std::string D_FB;       // alias of the open cache: "FB" or "FB2"
  std::string TFB = "0";  // link window: "1", "2" or "0"
};
FormatState& formatState();

// Menu entry "&Formato de Balance ": asks the format and opens its lines.
ListWindow* U_FB();
void EDITFB(ListWindow& w, bool adding);
void DELFB(ListWindow& w);
void SEEKFB(ListWindow& w);
void LISTFB(ListWindow& w, int format);
// The record dialog DatosFe on `rec` (cuenta, nombre, sbs); the code is checked against the
// cache open under `alias` (order `tag`). Answers true on "Grabar".
bool formatLineDialog(Record& rec, bool adding, const std::string& alias, const std::string& tag);

// Menu entry "&Enlace Plan de Cuentas".
ListWindow* A_PFB1();
void EDITPFB1(ListWindow& w);
void LISTPFB1(ListWindow& w, const std::string& tfb);

}  // namespace talmero::app
