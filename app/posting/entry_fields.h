#pragma once
// Small helpers shared by the voucher entry dialogs: labelled fields carrying their control
// id, and the amount, rate and date texts they show and read.
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

#include "platform/dates.h"
#include "platform/money.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "platform/text_fields.h"
#include "session/dialog_buttons.h"
#include "session/qt_pickers.h"

namespace talmero::app {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline std::string fieldText(const QLineEdit* e) { return trimRight(e->text().toStdString()); }

// A field with its id as objectName, placed with its label at (row, col) of the grid.
inline QLineEdit* addField(QGridLayout* g, const char* id, const QString& label, int row, int col,
                           int maxLength = 0, int span = 1) {
  auto* e = new QLineEdit;
  e->setObjectName(id);
  if (maxLength > 0) e->setMaxLength(maxLength);
  cp1252AsTyped(e);
  if (!label.isEmpty()) {
    auto* l = new QLabel(label);
    l->setBuddy(e);
    g->addWidget(l, row, col);
  }
  g->addWidget(e, row, col + 1, 1, span);
  return e;
}

inline QPushButton* addButton(const char* id, const QString& caption) {
  auto* b = new QPushButton(caption);
  b->setObjectName(id);
  b->setAutoDefault(false);
  return b;
}

// The dialog's body: its grid, then the bar of `okCaption` (111, runs `ok`) and "Cancelar" (112).
inline void layOutWithBar(QDialog* d, QGridLayout* grid, const QString& okCaption, std::function<void()> ok) {
  auto* okB = addButton("111", okCaption);
  auto* cancelB = addButton("112", "&Cancelar");
  QObject::connect(okB, &QPushButton::clicked, d, std::move(ok));
  QObject::connect(cancelB, &QPushButton::clicked, d, [d] { d->reject(); });
  enterMovesThenSaves(d, okB);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(okB);
  bar->addWidget(cancelB);
  auto* lay = new QVBoxLayout(d);
  lay->addLayout(grid);
  lay->addLayout(bar);
}

// The same with "Grabar".
inline void layOutWithSaveBar(QDialog* d, QGridLayout* grid, std::function<void()> save) {
  layOutWithBar(d, grid, "&Grabar", std::move(save));
}

inline QLineEdit* amountField(QLineEdit* e) {
  e->setAlignment(Qt::AlignRight);
  return e;
}

// Amounts: "1,234.56" (empty for 0); read back with or without grouping.
inline QString amountText(Money m) { return qs(m.format(true)); }
// The typed amount; nullopt when the text is no amount (a comma only separates thousands)
// or has more decimals than the amount picture.
inline std::optional<Money> typedAmount(const QLineEdit* e) { return typedMoney(ss(e->text())); }
inline Money amountOf(const QLineEdit* e) { return typedAmount(e).value_or(Money()); }
// The amount a money field takes as typed; nullopt when leaving it refuses the text.
inline std::optional<Money> acceptedAmount(const QLineEdit* e, bool allowNegative = false) {
  const std::optional<Money> m = typedAmount(e);
  if (m && (allowNegative || *m >= Money()) && fitsAmountPicture(*m)) return m;
  return std::nullopt;
}

// An amount entry field: right-aligned; leaving it refuses, each with its message, a text
// that is no amount, more decimals than the amount picture shows, a negative amount unless
// allowed, and more integer digits than the picture shows. An amount it takes is shown
// through the picture when the field is left ("2000" as "2,000.00", 0 as blank).
inline QLineEdit* moneyField(QLineEdit* e, bool allowNegative = false) {
  amountField(e);
  QObject::connect(e, &QLineEdit::editingFinished, e, [e, allowNegative] {
    if (const std::optional<Money> m = acceptedAmount(e, allowNegative)) e->setText(amountText(*m));
  });
  installExitCheck(e, [e, allowNegative] {
    const std::optional<Money> m = typedAmount(e);
    const char* refusal = m && !allowNegative && *m < Money() ? "El importe no puede ser negativo."
                                                                : typedMoneyRefusal(ss(e->text()));
    if (refusal) ui().warning(refusal, "Alert");
    return refusal == nullptr;
  });
  return e;
}

// Shows `r` in a rate field with its picture's decimals.
inline void showRate(QLineEdit* e, Rate r) {
  e->setText(qs(r.toString(e->property("rateDecimals").toInt())));
  e->setProperty("shownRate", e->text());
  e->setProperty("storedRate", QVariant::fromValue<qlonglong>(r.units()));
}
// The rate of a rate field: the one shown while its text is left as shown, else the text
// read through the picture; nullopt when the text does not fit it.
inline std::optional<Rate> typedRateOf(const QLineEdit* e) {
  if (e->property("shownRate").isValid() && e->text() == e->property("shownRate").toString())
    return Rate::fromUnits(e->property("storedRate").toLongLong());
  return typedRate(ss(e->text()), e->property("rateDigits").toInt(), e->property("rateDecimals").toInt());
}
inline Rate rateOf(const QLineEdit* e) { return typedRateOf(e).value_or(Rate()); }

// A rate field with the picture of `intDigits` integer digits and `decimals` decimals
// ("99.999"): right-aligned, every key lands as typed, and leaving the field refuses a
// comma or anything beyond the picture with its message. A rate shown by showRate and left
// as shown keeps its value whole.
inline QLineEdit* rateField(QLineEdit* e, int intDigits, int decimals) {
  amountField(e);
  e->setMaxLength(32767);
  e->setProperty("rateDigits", intDigits);
  e->setProperty("rateDecimals", decimals);
  installExitCheck(e, [e, intDigits, decimals] {
    if (typedRateOf(e)) return true;
    ui().warning(typedRateRefusal(intDigits, decimals), "Alert");
    return false;
  });
  return e;
}

// Runs an action the person started; an error that escapes it is shown in a "Stop" box
// with its cause ("No se pudo <what>: ...") instead of ending the program. Answers whether
// the action ran through.
inline bool guarded(const std::string& what, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    ui().stop("No se pudo " + what + ": " + e.what(), "Stop");
    return false;
  }
}

// Dates: dd/mm/yyyy, empty for the empty date.
inline QString dateText(const Date& d) { return qs(d.toString()); }
inline Date dateOf(const QLineEdit* e) { return Date::parse(e->text().toStdString()).value_or(Date()); }

// Exit checks shared by the dialogs: a party code (blank = no party, else HELPRUCN) and a
// document type (blank, else HELPTD2). Date fields: installDateCheck.
inline void installPartyCheck(QLineEdit* rut, QLabel* name, PickerSlots& sl) {
  installExitCheck(rut, [rut, name, &sl] {
    if (fieldText(rut).empty()) {
      name->clear();
      return true;
    }
    return HELPRUCN(rut, name, sl);
  });
}
inline void installDocCheck(QLineEdit* doc, PickerSlots& sl) {
  installExitCheck(doc, [doc, &sl] { return fieldText(doc).empty() || HELPTD2(doc, sl); });
}

}  // namespace talmero::app
