#include "session/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace talmero::app {

void addAcceptCancel(QDialog* dialog, QLayout* body, const char* acceptCaption) {
  auto* ok = new QPushButton(acceptCaption, dialog);
  ok->setObjectName("111");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancelar", dialog);
  cancel->setObjectName("112");
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(dialog);
  lay->addLayout(body);
  lay->addLayout(buttons);
}

}  // namespace talmero::app
