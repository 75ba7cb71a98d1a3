#pragma once
// A modal dialog, box or menu that waits on its own event loop with nobody to answer it would
// hang its test until the test is killed. The watchdog fails the running test instead, naming
// the dialog, and closes it; one that will not close ends the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace talmero::test {

class ModalWatchdog : public QObject {
 public:
  // How long a modal may wait unanswered; the default comes from TALMERO_TEST_MODAL_SECONDS.
  static ModalWatchdog& instance() {
    static auto* dog = new ModalWatchdog(qApp);
    return *dog;
  }
  int waitMs() const { return waitMs_; }
  void setWaitMs(int ms) { waitMs_ = ms; }

 private:
  explicit ModalWatchdog(QObject* parent) : QObject(parent) {
    const char* s = std::getenv("TALMERO_TEST_MODAL_SECONDS");
    if (s && std::atoi(s) > 0) waitMs_ = std::atoi(s) * 1000;
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this] { check(); });
    t->start(50);
  }

  // The dialog or menu that holds an event loop of its own, if any.
  static QWidget* waiting() {
    if (QThread::currentThread()->loopLevel() == 0) return nullptr;
    if (QWidget* p = QApplication::activePopupWidget()) return p;
    return QApplication::activeModalWidget();
  }

  static std::string name(QWidget* w) {
    QString title = w->windowTitle();
    if (auto* m = qobject_cast<QMenu*>(w)) title = m->title();
    return "\"" + title.toStdString() + "\" (" + w->metaObject()->className() + " " + w->objectName().toStdString() + ")";
  }

  void check() {
    QWidget* w = waiting();
    if (w != seen_) {
      seen_ = w;
      since_.start();
      closed_ = false;
      return;
    }
    if (!w || since_.elapsed() < waitMs_) return;
    if (closed_) {
      std::fprintf(stderr, "A modal window nobody answers will not close: %s\n", name(w).c_str());
      std::fflush(stderr);
      std::abort();
    }
    ADD_FAILURE() << "A modal window waited " << since_.elapsed() << " ms and nobody answered it: " << name(w);
    closed_ = true;
    since_.start();
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }

  int waitMs_ = 10000;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
  bool closed_ = false;
};

}  // namespace talmero::test
