#pragma once
// A balloon: a short text in a framed box just below a control, saying why a
// click on it failed. It stays until the next mouse click or key press in any
// of the program's windows (that click or key still does what it does), so an
// administrator who looked away still finds it. While its window is in the
// background (deactivated) it steps aside, so that it never covers another
// program, and it comes back with the window. One balloon shows at a time.
#include <QLabel>
#include <QPointer>

namespace tplpush::app {

class Balloon : public QLabel {
  Q_OBJECT

 public:
  // Shows `text` below `at`, hiding any other balloon first. The balloon
  // belongs to `at`'s window and is made once per window.
  static void ShowAt(QWidget* at, const QString& text);

  // The balloon shown now, nullptr when none is.
  static Balloon* Shown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit Balloon(QWidget* window);
  void Place();
  // Hides the balloon for good: it comes back only with the next ShowAt.
  void Dismiss();

  QPointer<QWidget> anchor_;
  bool waiting_ = false;  // hidden while its window is in the background
};

}  // namespace tplpush::app
