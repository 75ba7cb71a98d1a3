#pragma once
// The master-table windows: chart of accounts (A_PLAN), daily exchange rates (A_TC),
// document types (A_TD) and voucher origins (U_TL). Each entry opens its list window and
// returns it; the record dialogs carry their control ids as objectName.
#include <QDialog>

#include "masters/accounts.h"
#include "masters/daily_rates.h"
#include "masters/doctypes.h"
#include "masters/origins.h"

namespace talmero::app {

class ListWindow;

// --- chart of accounts ---
ListWindow* A_PLAN();
void EDITPLAN(ListWindow& w, bool adding = false);
void DELPLAN(ListWindow& w);
void SEEKPLAN(ListWindow& w);
void LISTPLAN(ListWindow& w);
// The record dialog DATOSPLAN over `a` (written back on "Grabar").
QDialog* makeAccountDialog(Account& a, bool adding, QWidget* parent = nullptr);

// --- daily exchange rates ---
ListWindow* A_TC();
void EDITTC(ListWindow& w, bool adding = false);
void DELTC(ListWindow& w);
void SEEKTC(ListWindow& w);
void LISTTC(ListWindow& w);
QDialog* makeDailyRateDialog(DailyRate& r, bool adding, QWidget* parent = nullptr);

// --- document types ---
ListWindow* A_TD();
void EDITTD(ListWindow& w, bool adding = false);
void DELTD(ListWindow& w);
void SEEKTD(ListWindow& w);
void LISTTD(ListWindow& w);
QDialog* makeDocTypeDialog(DocType& d, bool adding, QWidget* parent = nullptr);

// --- origins ---
ListWindow* U_TL();
void EDITTO(ListWindow& w, bool adding = false);
void DELTO(ListWindow& w);
void SEEKTO(ListWindow& w);
void LISTTO(ListWindow& w);
QDialog* makeOriginDialog(Origin& o, bool adding, QWidget* parent = nullptr);

}  // namespace talmero::app
